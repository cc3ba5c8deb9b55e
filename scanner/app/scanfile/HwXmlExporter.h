// Writes the hardwaredata element: one element per definition that holds
// data, nested as the definitions are, one instance element per instance of
// a repeating definition, the stored value as text.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/XmlExportOption.h"

class CBasicXmlWriter;
class CHwBaseDefinition;
class CHwDefinitionsEnumerator;
class CHwIndex;
class CHwRoot;

class CHwXmlExporter {
public:
    enum EOptionBit : int32_t { kSymName = 0, kAllDefinitions = 1, kNamedByKind = 2 };

    CHwXmlExporter(CBasicXmlWriter& writer, const CXmlExportOption& options);

    void Export(const CHwRoot& store);
    void ExportDefinition(const CHwRoot& store, CHwDefinitionsEnumerator& definitions, const CHwIndex* parent,
                          int32_t parentDepth);
    void ExportChildren(const CHwRoot& store, std::unique_ptr<CHwDefinitionsEnumerator> children,
                        const CHwIndex* index, const CHwBaseDefinition& parent);
    static const char* GetElementKind(const CHwBaseDefinition& definition);
    // Asked before each value: true ends the export early.
    void SetStopCheck(std::function<bool()> stop) { m_StopCheck = std::move(stop); }

private:
    CBasicXmlWriter& m_Writer;
    CXmlExportOption m_Options;
    std::function<bool()> m_StopCheck;
    bool m_Stopped = false;

    bool Stopped();
};
