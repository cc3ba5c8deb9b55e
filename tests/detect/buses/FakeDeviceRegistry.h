// A made-up registry: keys with values and ordered subkeys, names compared
// without regard to case as Windows does.
#pragma once
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "detect/buses/DeviceRegistry.h"

class CFakeDeviceRegistry : public IDeviceRegistry {
public:
    // Makes the key and its parents.
    void AddKey(const std::string& key) {
        // Walks the key one backslash-separated part at a time: "A\B\C" creates keys "a", "a\b"
        // and "a\b\c", each part listed once in its parent's subKeys.
        std::string path;
        size_t start = 0;
        while (true) {
            const size_t slash = key.find('\\', start);
            const std::string part = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            const std::string parent = path;
            path = path.empty() ? part : path + "\\" + part;
            SKey& node = m_Keys[Lower(path)];
            if (!parent.empty()) {
                SKey& up = m_Keys[Lower(parent)];
                bool known = false;
                // The duplicate check ignores case, so "PCI" and "pci" remain one subkey; the
                // spelling seen first is the one kept.
                for (const std::string& sub : up.subKeys) known = known || Lower(sub) == Lower(part);
                if (!known) up.subKeys.push_back(part);
            }
            (void)node;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    void Set(const std::string& key, const std::string& name, const std::string& value) {
        AddKey(key);
        // Key and value name are lowercased, so lookups in any case find the value; setting it
        // again overwrites.
        m_Keys[Lower(key)].values[Lower(name)] = value;
    }

    std::vector<std::string> SubKeys(const std::string& key) const override {
        const auto it = m_Keys.find(Lower(key));
        // An unknown key gives an empty list, not a failure.
        return it == m_Keys.end() ? std::vector<std::string>() : it->second.subKeys;
    }
    std::string Value(const std::string& key, const std::string& name) const override {
        const auto it = m_Keys.find(Lower(key));
        if (it == m_Keys.end()) return {};
        const auto value = it->second.values.find(Lower(name));
        return value == it->second.values.end() ? std::string() : value->second;
    }
    bool KeyExists(const std::string& key) const override { return m_Keys.count(Lower(key)) != 0; }

private:
    struct SKey {
        std::vector<std::string> subKeys;
        std::map<std::string, std::string> values;
    };
    static std::string Lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    // Keyed by the lowercased full path, with each level present as its own entry.
    std::map<std::string, SKey> m_Keys;
};
