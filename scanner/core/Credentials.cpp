#include "core/Credentials.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>
#include <vector>

#include "core/GuardedMutex.h"
#include "core/PathHelpers.h"
#include "core/TextHelpers.h"

namespace {

constexpr size_t npos = std::string::npos;
const char kMaskedCredentials[] = "***:***@";
// Bounds that keep a hostile line (a file name, a registry value) linear:
// no login is longer, no host name and port either.
constexpr size_t kMaxLoginLength = 1024;
constexpr size_t kMaxHostLength = 262;

bool IsSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The start of the scheme that ends at the "://" at position colon (it
// begins with a letter: "-p://" has the scheme "p"), or npos.
size_t SchemeStart(std::string_view text, size_t colon) {
    size_t start = colon;
    while (start > 0 && IsSchemeChar(text[start - 1])) --start;
    while (start < colon && !std::isalpha(static_cast<unsigned char>(text[start]))) ++start;
    return start == colon ? npos : start;
}

bool IsSeparatorPair(std::string_view text, size_t i) {
    return i + 1 < text.size() && IsPathSeparator(text[i]) && IsPathSeparator(text[i + 1]);
}

// Where a share's server name begins: after "\\", or after "\\?\UNC\"
// (also "\\.\UNC\"), the form long paths take.
size_t ServerStart(std::string_view text, size_t start, size_t limit) {
    size_t server = start + 2;
    if (server + 6 <= limit && (text[server] == '?' || text[server] == '.') && IsPathSeparator(text[server + 1]) &&
        IsPathSeparator(text[server + 5])) {
        std::string unc(text.substr(server + 2, 3));
        if (AsciiLowerCase(unc) == "unc") server += 6;
    }
    return server;
}

// A login ends just before its at sign: "user:password", or a plain user
// name (no "/", "?" or "#", which would be part of a path).
SCredentialSpan LoginSpan(std::string_view text, size_t begin, size_t at) {
    const std::string_view userInfo = text.substr(begin, at - begin);
    if (userInfo.find(':') != npos) return {begin, at + 1, true};
    if (userInfo.empty() || userInfo.find_first_of("/?#") != npos) return {};
    return {begin, at + 1, false};
}

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A host name or bracketed address with an optional numeric port.
bool IsHostAndPort(std::string_view s) {
    size_t i = 0;
    if (!s.empty() && s[0] == '[') {
        i = s.find(']');
        if (i == npos) return false;
        ++i;
    } else {
        while (i < s.size() && IsHostChar(s[i])) ++i;
        if (i == 0) return false;
    }
    if (i == s.size()) return true;
    if (s[i] != ':' || i + 1 == s.size() || s.size() - i - 1 > 5) return false;
    for (++i; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Where a host that begins at from ends: the first "/", "?" or "#", the
// limit, or (no host being that long) a little past the longest host.
size_t HostEnd(std::string_view text, size_t from, size_t limit) {
    const size_t scanned = std::min(limit, from + kMaxHostLength + 1);
    const size_t end = text.substr(0, scanned).find_first_of("/?#", from);
    return end == npos ? scanned : end;
}

size_t LastAtIn(std::string_view text, size_t begin, size_t end) {
    const size_t at = text.substr(begin, end - begin).rfind('@');
    return at == npos ? npos : begin + at;
}

// A URL's login, from auth (just after "://") on. Where the text up to the
// first "/", "?" or "#" is a host with an optional login and port, that is
// the authority. Otherwise the password holds one of them, and the login
// runs to the first at sign that a host follows.
SCredentialSpan UrlLoginSpan(std::string_view text, size_t auth, size_t limit) {
    const size_t authEnd = text.substr(0, limit).find_first_of("/?#", auth);
    const size_t authorityEnd = authEnd == npos ? limit : authEnd;
    const size_t lastAt = LastAtIn(text, auth, std::min(authorityEnd, auth + kMaxLoginLength + 1));
    const size_t host = lastAt != npos ? lastAt + 1 : auth;
    if (authorityEnd - host <= kMaxHostLength && IsHostAndPort(text.substr(host, authorityEnd - host)))
        return lastAt != npos ? LoginSpan(text, auth, lastAt) : SCredentialSpan{};
    const size_t last = std::min(limit, auth + kMaxLoginLength + 1);
    for (size_t at = text.find('@', auth); at != npos && at < last; at = text.find('@', at + 1)) {
        const size_t end = HostEnd(text, at + 1, limit);
        if (IsHostAndPort(text.substr(at + 1, end - at - 1))) return LoginSpan(text, auth, at);
    }
    return {};
}

// A share's login: up to the last at sign of its server name.
SCredentialSpan ShareLoginSpan(std::string_view text, size_t server, size_t limit) {
    size_t serverEnd = server;
    const size_t serverLimit = std::min(limit, server + kMaxLoginLength + kMaxHostLength);
    while (serverEnd < serverLimit && !IsPathSeparator(text[serverEnd])) ++serverEnd;
    const size_t at = LastAtIn(text, server, std::min(serverEnd, server + kMaxLoginLength + 1));
    if (at == npos) return {};
    return LoginSpan(text, server, at);
}

std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string TrimBlanksAndQuotes(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t\"");
    if (b == npos) return {};
    return text.substr(b, text.find_last_not_of(" \t\"") - b + 1);
}

// The end of an unquoted item of a text: the next blank or quote.
size_t ItemEnd(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size(); ++i)
        if (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '"') return i;
    return text.size();
}

size_t QuoteEnd(std::string_view text, size_t from) {
    const size_t quote = text.find('"', from);
    return quote == npos ? text.size() : quote;
}

// Every "user:password@" of a URL or share in a text, masked. A destination
// ends at a blank unless it is quoted or the text is one value.
std::string MaskDestinations(const std::string& text, bool oneValue) {
    std::string out;
    size_t done = 0;
    bool quoted = false;
    // Where the item at hand ends: found once for all destinations in it.
    size_t itemEnd = 0;
    bool itemQuoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
            continue;
        }
        size_t start = npos;
        if (text.compare(i, 3, "://") == 0 && SchemeStart(text, i) != npos) {
            start = SchemeStart(text, i);
        } else if (IsSeparatorPair(text, i)) {
            start = i;
        }
        if (start == npos || start < done) continue;
        const bool toQuote = quoted || oneValue;
        if (i >= itemEnd || itemQuoted != toQuote) {
            itemEnd = toQuote ? QuoteEnd(text, i) : ItemEnd(text, i);
            itemQuoted = toQuote;
        }
        const SCredentialSpan span = FindDestinationCredentials(text, start, itemEnd);
        if (!span.hasPassword) {
            ++i;  // past the pair of separators: neither starts another
            continue;
        }
        out.append(text, done, span.begin - done);
        out += kMaskedCredentials;
        quoted ^= (std::count(text.begin() + i, text.begin() + span.end, '"') & 1) != 0;
        done = span.end;
        i = span.end - 1;
    }
    return done == 0 ? text : out + text.substr(done);
}

struct SSecret {
    std::string text;
    std::string mask;
};

CGuardedMutex g_SecretsMutex;
std::vector<SSecret> g_Secrets;

void AddSecret(const std::string& text, const char* mask) {
    if (text.empty()) return;
    for (const SSecret& s : g_Secrets)
        if (s.text == text) return;
    g_Secrets.push_back({text, mask});
    // The longest first: "user:password" before the password alone.
    std::stable_sort(g_Secrets.begin(), g_Secrets.end(),
                     [](const SSecret& a, const SSecret& b) { return a.text.size() > b.text.size(); });
}

}  // namespace

SCredentialSpan FindDestinationCredentials(std::string_view text, size_t start, size_t limit) {
    limit = std::min(limit, text.size());
    if (start >= limit) return {};
    if (IsSeparatorPair(text, start)) return ShareLoginSpan(text, ServerStart(text, start, limit), limit);
    const size_t colon = text.find("://", start);
    if (colon == npos || colon + 3 > limit || SchemeStart(text, colon) != start) return {};
    return UrlLoginSpan(text, colon + 3, limit);
}

CDestination::CDestination(const std::string& text) {
    const std::string trimmed = TrimBlanksAndQuotes(text);
    m_IsUrl = ::IsUrl(trimmed);
    m_Span = FindDestinationCredentials(trimmed, 0, trimmed.size());
    if (!m_Span.Found()) {
        m_WithoutCredentials = m_IsUrl ? trimmed : text;
        return;
    }
    const std::string userInfo = trimmed.substr(m_Span.begin, m_Span.end - 1 - m_Span.begin);
    const size_t colon = userInfo.find(':');
    m_User = userInfo.substr(0, colon);
    if (colon != npos) m_Password = userInfo.substr(colon + 1);
    m_WithoutCredentials = trimmed.substr(0, m_Span.begin) + trimmed.substr(m_Span.end);
}

std::string MaskCredentials(const std::string& text) {
    return CCredentialSecrets::Mask(MaskDestinations(text, false));
}

std::string MaskCredentialsInValue(const std::string& value) {
    return CCredentialSecrets::Mask(MaskDestinations(value, true));
}

void CCredentialSecrets::Remember(const std::string& user, const std::string& password) {
    if (password.empty()) return;
    std::lock_guard<CGuardedMutex> lock(g_SecretsMutex);
    for (const std::string& form : {password, PercentDecoded(password)}) {
        AddSecret(user + ":" + form, "***:***");
        if (PercentDecoded(user) != user) AddSecret(PercentDecoded(user) + ":" + form, "***:***");
        if (form.size() >= kMinMaskedPasswordLength) AddSecret(form, "***");
    }
}

void CCredentialSecrets::RememberFrom(const std::string& destination) {
    const CDestination parts(destination);
    if (parts.HasCredentials()) Remember(parts.User(), parts.Password());
}

std::string CCredentialSecrets::Mask(const std::string& text) {
    std::lock_guard<CGuardedMutex> lock(g_SecretsMutex);
    if (g_Secrets.empty()) return text;
    std::string out = text;
    for (const SSecret& secret : g_Secrets) {
        for (size_t at = out.find(secret.text); at != npos; at = out.find(secret.text, at + secret.mask.size()))
            out.replace(at, secret.text.size(), secret.mask);
    }
    return out;
}

void CCredentialSecrets::ForgetAll() {
    std::lock_guard<CGuardedMutex> lock(g_SecretsMutex);
    g_Secrets.clear();
}
