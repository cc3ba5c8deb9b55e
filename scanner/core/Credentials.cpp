#include "core/Credentials.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/CodePage.h"
#include "core/CommandLineArguments.h"
#include "core/GuardedMutex.h"
#include "core/PathHelpers.h"
#include "core/TextHelpers.h"

namespace {

constexpr size_t npos = std::string::npos;
const char kMaskedCredentials[] = "***:***@";
// Bounds that keep the delivery's reading linear on a hostile value: no
// login it takes is longer, no host name and port either.
constexpr size_t kMaxLoginLength = 1024;
constexpr size_t kMaxHostLength = 262;
// No list in a value read loosely gives more logins that run to its last at
// sign: each is as long as the rest of the value.
constexpr size_t kMaxNestedLooseLogins = 64;

// How a value's ";" is read. In one path it separates nothing (no user name
// holds one, a password may); in a list it ends an item, and a bare drive
// ("D:") is an item of its own.
enum class EValueKind { kPath, kList };

// The program's one option whose value is a ";" list, as it takes it
// (case-sensitive, "-" only); any other argument is read as one path, which
// may hide more, never less.
const char kListOption[] = "-paths:";

EValueKind KindOfArgument(const std::string& argument) {
    return argument.compare(0, sizeof kListOption - 1, kListOption) == 0 ? EValueKind::kList : EValueKind::kPath;
}

bool IsSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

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

SCredentialSpan PastBound() {
    SCredentialSpan span;
    span.pastBound = true;
    return span;
}

bool IsHostChar(char c) {
    return IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || static_cast<unsigned char>(c) >= 0x80;
}

// A host name or bracketed address with an optional numeric port.
bool IsHostAndPort(std::string_view s) {
    if (s.size() > kMaxHostLength) return false;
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

// Where a host that begins at from ends: the first "/", the limit, or (no
// host being that long) a little past the longest host.
size_t HostEnd(std::string_view text, size_t from, size_t limit) {
    const size_t scanned = std::min(limit, from + kMaxHostLength + 1);
    const size_t end = text.substr(0, scanned).find('/', from);
    return end == npos ? scanned : end;
}

size_t LastIn(std::string_view text, char c, size_t begin, size_t end) {
    if (begin >= end) return npos;
    const size_t at = text.substr(begin, end - begin).rfind(c);
    return at == npos ? npos : begin + at;
}

// The delivery's reading of a URL's login, from auth (just after "://") on:
// a save destination has no query or fragment, so its authority ends at the
// first "/" only. Where that is no host with an optional login and port,
// the password holds "/", and the login runs to the first at sign after it
// that a host follows. A login that would run past the bound is not taken.
SCredentialSpan UrlLoginSpan(std::string_view text, size_t auth, size_t limit) {
    const size_t slash = text.substr(0, limit).find('/', auth);
    const size_t authorityEnd = slash == npos ? limit : slash;
    const size_t lastAt = LastIn(text, '@', auth, authorityEnd);
    if (lastAt != npos && lastAt - auth > kMaxLoginLength) return PastBound();
    const size_t host = lastAt == npos ? auth : lastAt + 1;
    if (IsHostAndPort(text.substr(host, authorityEnd - host)))
        return lastAt == npos ? SCredentialSpan{} : LoginSpan(text, auth, lastAt);
    const size_t bound = std::min(limit, auth + kMaxLoginLength + 1);
    size_t at = text.substr(0, limit).find('@', authorityEnd);
    for (; at != npos && at < bound; at = text.substr(0, limit).find('@', at + 1)) {
        const size_t end = HostEnd(text, at + 1, limit);
        if (IsHostAndPort(text.substr(at + 1, end - at - 1))) return LoginSpan(text, auth, at);
    }
    return at == npos ? SCredentialSpan{} : PastBound();
}

// A share's login: up to the last at sign of its server name.
SCredentialSpan ShareLoginSpan(std::string_view text, size_t server, size_t limit) {
    size_t serverEnd = server;
    while (serverEnd < limit && !IsPathSeparator(text[serverEnd])) ++serverEnd;
    const size_t at = LastIn(text, '@', server, serverEnd);
    if (at == npos) return {};
    return LoginSpan(text, server, at);
}

// The login with a password the transfer library reads in a URL whose
// authority begins at auth: its authority ends at the first "/", "?" or "#".
SCredentialSpan TransferLoginSpan(std::string_view text, size_t auth, size_t limit) {
    const size_t end = std::min(text.substr(0, limit).find_first_of("/?#", auth), limit);
    const size_t at = LastIn(text, '@', auth, end);
    if (at == npos || LastIn(text, ':', auth, at) == npos) return {};
    return {auth, at + 1, true};
}

// Whether the transfer library, given url, would still find a login with a
// password in it.
bool ShowsLoginToTheTransfer(const std::string& url) {
    const size_t colon = url.find("://");
    return colon != npos && TransferLoginSpan(url, colon + 3, url.size()).hasPassword;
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

// Where a value holds no blank or quote around it.
std::pair<size_t, size_t> TrimmedRange(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t\"");
    if (b == npos) return {text.size(), text.size()};
    return {b, text.find_last_not_of(" \t\"") + 1};
}

std::string TrimBlanksAndQuotes(const std::string& text) {
    const auto [b, e] = TrimmedRange(text);
    return text.substr(b, e - b);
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

// The part of a text one destination may fill, with its last at sign and
// the last colon before that, found once for every destination in it.
struct SItem {
    size_t end = 0;
    size_t lastAt = npos;
    size_t lastColon = npos;
    bool quoted = false;
};

SItem ItemAt(std::string_view text, size_t from, bool quoted, bool oneValue) {
    SItem item;
    item.quoted = quoted;
    item.end = oneValue ? text.size() : quoted ? QuoteEnd(text, from) : ItemEnd(text, from);
    item.lastAt = LastIn(text, '@', from, item.end);
    if (item.lastAt != npos) item.lastColon = LastIn(text, ':', from, item.lastAt);
    return item;
}

// Every reading of a URL's login in an item: from just after "://" to the
// item's last at sign (no reading ends later), when a colon stands before
// it. No bound is needed: each item is searched once.
SCredentialSpan AnyUrlLoginSpan(size_t auth, const SItem& item) {
    if (item.lastAt == npos || item.lastAt < auth || item.lastColon == npos || item.lastColon < auth) return {};
    return {auth, item.lastAt + 1, true};
}

// Calls found(span) for the login with a password of every destination in
// a text, as every reading takes it. A destination ends at a blank unless
// it is quoted or the text is one value (which runs to its end, quotes and
// all).
template <class Found>
void ForEachLogin(const std::string& text, bool oneValue, Found found) {
    size_t done = 0;
    bool quoted = false;
    SItem item;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!oneValue && text[i] == '"') {
            quoted = !quoted;
            continue;
        }
        const bool url = text.compare(i, 3, "://") == 0 && SchemeStart(text, i) != npos;
        const bool share = !url && IsSeparatorPair(text, i);
        if ((!url && !share) || i < done || (url && SchemeStart(text, i) < done)) continue;
        if (i >= item.end || item.quoted != quoted) item = ItemAt(text, i, quoted, oneValue);
        const SCredentialSpan span = url ? AnyUrlLoginSpan(i + 3, item)
                                         : ShareLoginSpan(text, ServerStart(text, i, item.end), item.end);
        if (!span.hasPassword) {
            ++i;  // past the pair of separators: neither starts another
            continue;
        }
        found(span);
        if (!oneValue) quoted ^= (std::count(text.begin() + i, text.begin() + span.end, '"') & 1) != 0;
        done = span.end;
        i = span.end - 1;
    }
}

// Calls found(span) for the login of every destination in a text as the
// delivery (CDestination) and the transfer library read it: byte by byte,
// since they hand the bytes on as they are. No other reading takes a
// double-byte character's second byte for an at sign or a separator.
template <class Found>
void ForEachDeliveredLogin(const std::string& text, bool oneValue, Found found) {
    // A value ends where the delivery trims it: blanks and quotes after it
    // are no part of its host.
    const size_t valueEnd = oneValue ? TrimmedRange(text).second : text.size();
    bool quoted = false;
    SItem item;
    for (size_t i = 0; i < valueEnd; ++i) {
        if (!oneValue && text[i] == '"') {
            quoted = !quoted;
            continue;
        }
        const bool url = text.compare(i, 3, "://") == 0 && SchemeStart(text, i) != npos;
        const bool share = !url && IsSeparatorPair(text, i) && (i == 0 || !IsPathSeparator(text[i - 1]));
        if (!url && !share) continue;
        if (i >= item.end || item.quoted != quoted) item = ItemAt(text, i, quoted, oneValue);
        const size_t end = std::min(item.end, valueEnd);
        const SCredentialSpan delivery = FindDestinationCredentials(text, url ? SchemeStart(text, i) : i, end);
        if (delivery.hasPassword) found(delivery);
        if (!url) continue;
        const SCredentialSpan transfer = TransferLoginSpan(text, i + 3, end);
        if (transfer.hasPassword) found(transfer);
    }
}

// [begin, end) of the logins to mask, in order, joined where they overlap:
// each part of a text is masked once.
std::vector<SCredentialSpan> Merged(std::vector<SCredentialSpan> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const SCredentialSpan& a, const SCredentialSpan& b) { return a.begin < b.begin; });
    std::vector<SCredentialSpan> merged;
    for (const SCredentialSpan& span : spans) {
        if (!merged.empty() && span.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, span.end);
        else
            merged.push_back(span);
    }
    return merged;
}

// Where the destinations of a text hold a login other than the mask, read
// by characters, and as the delivery reads its bytes.
std::vector<SCredentialSpan> UnmaskedDestinationLogins(const std::string& text, bool oneValue) {
    std::vector<SCredentialSpan> spans;
    const auto add = [&](const SCredentialSpan& span) {
        if (text.compare(span.begin, span.end - span.begin, kMaskedCredentials) != 0) spans.push_back(span);
    };
    const std::string view = CharacterView(text);
    ForEachLogin(view, oneValue, add);
    if (view != text) ForEachDeliveredLogin(text, oneValue, add);
    return spans;
}

// A text masked is read again until no reading finds a login in it but the
// mask (two masks a character's bytes kept apart may read as one login);
// one still not clear after this many rounds loses all from the first.
constexpr int kMaxDestinationMaskRounds = 4;

// Every destination's login in a text masked.
std::string MaskDestinations(const std::string& text, bool oneValue) {
    std::vector<SCredentialSpan> spans = UnmaskedDestinationLogins(text, oneValue);
    if (spans.empty()) return text;
    std::string out = text;
    for (int round = 0; !spans.empty(); ++round) {
        spans = Merged(std::move(spans));
        if (round == kMaxDestinationMaskRounds) return out.substr(0, spans.front().begin) + kMaskedCredentials;
        std::string masked;
        size_t done = 0;
        for (const SCredentialSpan& span : spans) {
            masked.append(out, done, span.begin - done);
            masked += kMaskedCredentials;
            done = span.end;
        }
        out = masked.append(out, done, npos);
        spans = UnmaskedDestinationLogins(out, oneValue);
    }
    return out;
}

// Where the argument of an option ("-p:", "/cfg=") that starts at from
// begins, or npos when none starts there.
size_t OptionArgumentStart(std::string_view value, size_t from) {
    if (from >= value.size() || (value[from] != '-' && value[from] != '/')) return npos;
    size_t i = from + 1;
    while (i < value.size() && IsAlnum(value[i])) ++i;
    if (i == from + 1 || i >= value.size() || (value[i] != ':' && value[i] != '=')) return npos;
    return i + 1;
}

// What the loose reading lets a user name hold: no separator, blank or
// quote, and no ";", which ends an item of a list. A server's user name is
// no Windows account: any other character may stand in one.
bool MayStandInAUserName(char c) {
    return !IsPathSeparator(c) && !std::isspace(static_cast<unsigned char>(c)) && c != '"' && c != ';';
}

// A value the program does not read as a destination may still be printed
// with a login: after any leading option name, and any "name:" with
// separators (a scheme, a drive), a user name that ends before userLimit,
// ":" and a password up to the at sign at. "u:pw@host" is so a login, not a
// path relative to the drive U:; the option's name is never part of one
// ("-l:O:\dir\@x" holds none).
// In a list, a login whose at sign lies past userLimit (the end of its item)
// needs a character of its password in that item: a bare drive ("D:") is an
// item of its own and begins none. In one path ";" ends no item, so
// "u:;pw@host" is a login.
SCredentialSpan LooseLoginSpan(std::string_view value, size_t from, size_t userLimit, size_t at, EValueKind kind) {
    if (at == npos || at <= from) return {};
    const std::string_view head = value.substr(0, std::min(userLimit, at));
    size_t pos = std::min(head.find_first_not_of(" \t\"", from), head.size());
    if (const size_t argument = OptionArgumentStart(head, pos); argument != npos) {
        pos = std::min(head.find_first_not_of(" \t\"", argument), head.size());
        while (pos < head.size() && IsPathSeparator(head[pos])) ++pos;
    }
    for (;;) {
        size_t name = pos;
        while (name < head.size() && IsSchemeChar(head[name])) ++name;
        if (name == pos || name + 1 >= head.size() || head[name] != ':' || !IsPathSeparator(head[name + 1])) break;
        pos = name + 1;
        while (pos < head.size() && IsPathSeparator(head[pos])) ++pos;
    }
    const size_t colon = head.find(':', pos);
    if (colon == npos || colon == pos) return {};
    if (kind == EValueKind::kList && at > userLimit && colon + 1 >= userLimit) return {};
    for (size_t i = pos; i < colon; ++i)
        if (!MayStandInAUserName(head[i])) return {};
    return {pos, at + 1, true};
}

// The loose readings of a value and of every item of a ";" list in it
// ("-paths:" takes one). No user name spans a ";", but a password may:
// each item's user name is read with a password up to the item's last at
// sign and up to the value's, so that every reading of the value as one
// is hidden too. Those up to the value's at sign lie one inside another:
// past a bound of them, what lies from the first one left out to the
// value's end is hidden whole.
template <class Found>
void ForEachLooseLogin(std::string_view value, EValueKind kind, Found found) {
    const size_t lastAt = value.rfind('@');
    if (lastAt == npos) return;
    size_t toValuesAtFound = 0;
    for (size_t begin = 0; begin <= value.size();) {
        const size_t end = std::min(value.find(';', begin), value.size());
        const SCredentialSpan toValuesAt = LooseLoginSpan(value, begin, end, lastAt, kind);
        if (toValuesAt.Found() && toValuesAtFound == kMaxNestedLooseLogins) {
            found(SCredentialSpan{toValuesAt.begin, value.size(), true});
            return;
        }
        if (toValuesAt.Found()) {
            found(toValuesAt);
            ++toValuesAtFound;
        }
        const size_t itemAt = LastIn(value, '@', begin, end);
        if (itemAt != lastAt) {
            const SCredentialSpan toItemsAt = LooseLoginSpan(value, begin, end, itemAt, kind);
            if (toItemsAt.Found()) found(toItemsAt);
        }
        begin = end + 1;
    }
}

// The text after an option's name ("-p:", "/cfg=").
std::string OptionArgument(const std::string& value) {
    const size_t argument = OptionArgumentStart(value, 0);
    return argument == npos ? std::string() : value.substr(argument);
}

// The login with a password of every reading of a text, each from its
// first character to just past its at sign: the delivery's, each
// destination's in the text read as one value and as a line, and the
// loose ones.
void AddReadingSpans(const std::string& text, EValueKind kind, std::vector<SCredentialSpan>& spans) {
    const auto [b, e] = TrimmedRange(text);
    const SCredentialSpan delivery = FindDestinationCredentials(text.substr(b, e - b), 0, e - b);
    if (delivery.hasPassword) spans.push_back({b + delivery.begin, b + delivery.end, true});
    for (const bool oneValue : {true, false})
        ForEachLogin(text, oneValue, [&](const SCredentialSpan& span) { spans.push_back(span); });
    ForEachLooseLogin(text, kind, [&](const SCredentialSpan& span) { spans.push_back(span); });
}

// Every reading's login in a value, read by characters, and as the delivery
// and the transfer library read its bytes.
std::vector<SCredentialSpan> LoginSpans(const std::string& value, EValueKind kind) {
    std::vector<SCredentialSpan> spans;
    const std::string view = CharacterView(value);
    AddReadingSpans(view, kind, spans);
    if (view == value) return spans;
    const std::pair<size_t, size_t> trimmed = TrimmedRange(value);
    const size_t begin = trimmed.first;
    ForEachDeliveredLogin(value.substr(begin, trimmed.second - begin), true, [&](const SCredentialSpan& span) {
        spans.push_back({begin + span.begin, begin + span.end, true});
    });
    return spans;
}

// "user:password" of every reading of a value.
std::vector<std::string> LoginReadings(const std::string& value, EValueKind kind) {
    std::vector<std::string> logins;
    for (const SCredentialSpan& span : LoginSpans(value, kind))
        logins.push_back(value.substr(span.begin, span.end - 1 - span.begin));
    return logins;
}

enum class ESecret { kLogin, kPassword };

struct SSecret {
    std::string text;
    ESecret kind;
};

CGuardedMutex g_SecretsMutex;
std::vector<SSecret> g_Secrets;

void AddSecret(const std::string& text, ESecret kind) {
    if (text.empty()) return;
    for (SSecret& s : g_Secrets) {
        if (s.text != text) continue;
        // One reading's password may be another's login: masked as a login.
        if (kind == ESecret::kLogin) s.kind = kind;
        return;
    }
    g_Secrets.push_back({text, kind});
    // The longest first: "user:password" before the password alone.
    std::stable_sort(g_Secrets.begin(), g_Secrets.end(),
                     [](const SSecret& a, const SSecret& b) { return a.text.size() > b.text.size(); });
}

void RememberLogin(const std::string& user, const std::string& password, bool passwordAlone) {
    if (password.empty()) return;
    std::lock_guard<CGuardedMutex> lock(g_SecretsMutex);
    for (const std::string& form : {password, PercentDecoded(password)}) {
        AddSecret(user + ":" + form, ESecret::kLogin);
        if (PercentDecoded(user) != user) AddSecret(PercentDecoded(user) + ":" + form, ESecret::kLogin);
        if (passwordAlone && form.size() >= CCredentialSecrets::kMinMaskedPasswordLength)
            AddSecret(form, ESecret::kPassword);
    }
}

// A byte beside a secret; none at a text's end.
using Neighbour = std::optional<char>;

// A login stands where no letter or digit runs on into it (that would be
// another name or password); a password alone only as an item of its own,
// never inside other data (a folder, a tag, a variable list).
bool StandsAloneBetween(Neighbour before, Neighbour after, const SSecret& secret) {
    if (secret.kind == ESecret::kPassword) {
        const auto endsAnItem = [](Neighbour c) {
            return !c || std::isspace(static_cast<unsigned char>(*c)) || *c == '"';
        };
        return endsAnItem(before) && endsAnItem(after);
    }
    return !(before && IsAlnum(*before)) && !(after && IsAlnum(*after));
}

bool StandsAlone(const std::string& text, size_t at, const SSecret& secret) {
    const size_t end = at + secret.text.size();
    return StandsAloneBetween(at == 0 ? Neighbour() : text[at - 1], end >= text.size() ? Neighbour() : text[end],
                              secret);
}

// Whether a byte is a double-byte character's second (g_pfnIsLeadByte),
// read forward from where a character starts. A byte that may not lead
// ends a character, so the reading starts again past the last such byte
// before the one asked: ASCII asks no lead-byte test (no lead byte is below
// 0x81), and each byte is read at most twice however many are asked.
class CTrailBytes {
public:
    CTrailBytes(const std::string& text, size_t start) : m_Text(&text), m_Next(start) {}
    // i no smaller than any asked before.
    bool IsTrail(size_t i) {
        size_t start = i;
        while (start > m_Next && MayLead(start - 1)) --start;
        if (start > m_Next) m_Next = start;
        while (m_Next < i) m_Next += MayLead(m_Next) && m_Next + 1 < m_Text->size() ? 2 : 1;
        return m_Next > i;
    }

private:
    bool MayLead(size_t k) const {
        const auto byte = static_cast<uint8_t>((*m_Text)[k]);
        return byte >= 0x80 && g_pfnIsLeadByte(byte);
    }

    const std::string* m_Text;
    size_t m_Next;  // where the next character not yet read starts
};

// Each [start, start + length) of a text (in order, apart) replaced by
// with, in place: a long line is neither copied nor allocated anew.
void ReplaceInPlace(std::string& text, const std::vector<size_t>& starts, size_t length, const std::string& with) {
    if (starts.empty()) return;
    if (with.size() <= length) {
        size_t write = starts[0];
        for (size_t k = 0; k < starts.size(); ++k) {
            std::memcpy(text.data() + write, with.data(), with.size());
            write += with.size();
            const size_t from = starts[k] + length;
            const size_t to = k + 1 < starts.size() ? starts[k + 1] : text.size();
            std::memmove(text.data() + write, text.data() + from, to - from);
            write += to - from;
        }
        text.resize(write);
        return;
    }
    const size_t oldSize = text.size();
    text.resize(oldSize + starts.size() * (with.size() - length));
    size_t write = text.size(), end = oldSize;
    for (size_t k = starts.size(); k-- > 0;) {
        const size_t from = starts[k] + length;
        write -= end - from;
        std::memmove(text.data() + write, text.data() + from, end - from);
        write -= with.size();
        std::memcpy(text.data() + write, with.data(), with.size());
        end = starts[k];
    }
}

// One remembered secret masked wherever it stands alone in a text, by bytes
// or by characters (a second byte reads as its character's first), in one
// pass: a mask is plain text, so after one the characters are read afresh.
// The text is copied only where the secret stands in it.
void MaskStandingSecret(std::string& text, const SSecret& secret) {
    size_t at = text.find(secret.text);
    if (at == npos) return;
    const std::string mask = secret.kind == ESecret::kLogin ? "***:***" : "***";
    std::vector<size_t> standing;
    size_t masked = 0;  // where the text not yet masked, and a character, starts
    CTrailBytes trail(text, 0);
    while (at != npos) {
        const size_t end = at + secret.text.size();
        // The neighbours in the text as masked so far.
        Neighbour before, after, characterBefore, characterAfter;
        if (at > masked) {
            before = text[at - 1];
            characterBefore = trail.IsTrail(at - 1) ? text[at - 2] : text[at - 1];
        } else if (masked > 0) {
            before = characterBefore = mask.back();
        }
        if (end < text.size()) {
            CTrailBytes ahead = trail;  // the next match may begin before end
            after = text[end];
            characterAfter = ahead.IsTrail(end) ? text[end - 1] : text[end];
        }
        if (!StandsAloneBetween(before, after, secret) &&
            !StandsAloneBetween(characterBefore, characterAfter, secret)) {
            at = text.find(secret.text, at + 1);
            continue;
        }
        standing.push_back(at);
        masked = end;
        trail = CTrailBytes(text, end);
        at = text.find(secret.text, end);
    }
    ReplaceInPlace(text, standing, secret.text.size(), mask);
}

std::string MaskSecrets(const std::string& text, bool passwordsAlone) {
    std::lock_guard<CGuardedMutex> lock(g_SecretsMutex);
    std::string out = text;
    for (const SSecret& secret : g_Secrets)
        if (secret.kind == ESecret::kLogin || passwordsAlone) MaskStandingSecret(out, secret);
    return out;
}

// Every remembered login, and password of at least the masked length, that
// still stands in a text, the longest first; hasPassword marks a login.
std::vector<SCredentialSpan> StandingSecrets(const std::string& text) {
    std::lock_guard<CGuardedMutex> lock(g_SecretsMutex);
    const std::string view = CharacterView(text);
    std::vector<SCredentialSpan> found;
    std::vector<bool> taken(text.size(), false);
    for (const SSecret& secret : g_Secrets) {
        for (size_t at = text.find(secret.text); at != npos; at = text.find(secret.text, at + 1)) {
            const size_t end = at + secret.text.size();
            if (std::find(taken.begin() + at, taken.begin() + end, true) != taken.begin() + end) continue;
            if (!StandsAlone(text, at, secret) && !StandsAlone(view, at, secret)) continue;
            found.push_back({at, end, secret.kind == ESecret::kLogin});
            std::fill(taken.begin() + at, taken.begin() + end, true);
        }
    }
    return found;
}

constexpr char kMaskedLogin[] = "***:***";
// Masking an argument is read again until no reading finds a login in it;
// a text still not clear after this many rounds loses all its value.
constexpr int kMaxArgumentMaskRounds = 4;

// One argument of a command line as written, and the value the program
// takes from it.
class CWrittenArgument {
public:
    explicit CWrittenArgument(std::string written) : m_Written(std::move(written)) {
        std::vector<SCommandLineArgument> split = SplitCommandLineArguments(m_Written);
        if (split.size() == 1) m_Argument = std::move(split[0]);
        m_OneArgument = split.size() == 1;
        m_IsValueByte.assign(m_Written.size(), false);
        for (const size_t source : m_Argument.sources) m_IsValueByte[source] = true;
    }

    const std::string& Written() const { return m_Written; }
    const std::string& Value() const { return m_Argument.value; }
    bool IsOneArgument() const { return m_OneArgument; }

    // Where [begin, end) of the value is written.
    SCredentialSpan WrittenSpan(size_t begin, size_t end) const {
        return {m_Argument.sources[begin], m_Argument.sources[end - 1] + 1, true};
    }

    // What [begin, end) of the text gives the value.
    std::string ValueOf(size_t begin, size_t end) const {
        std::string value;
        for (size_t i = begin; i < end; ++i)
            if (m_IsValueByte[i]) value += m_Written[i];
        return value;
    }

    // The text with each span (in order, apart) masked, a login's as
    // "***:***" and a password's as "***", then tail; a mask keeps an odd
    // number of the quotes it replaces as one, before the tail, so that the
    // rest of the line splits as it did.
    std::string Masked(const std::vector<SCredentialSpan>& spans, const char* tail) const {
        std::string out;
        size_t done = 0;
        for (const SCredentialSpan& span : spans) {
            const char* mask = span.hasPassword ? kMaskedLogin : "***";
            size_t quotes = 0;
            for (size_t i = span.begin; i < span.end; ++i) quotes += m_Written[i] == '"' && !m_IsValueByte[i];
            out.append(m_Written, done, span.begin - done);
            out += mask;
            if (quotes % 2 != 0) out += '"';
            out += tail;
            done = span.end;
        }
        return out + m_Written.substr(done);
    }

private:
    std::string m_Written;
    SCommandLineArgument m_Argument;
    bool m_OneArgument = false;
    std::vector<bool> m_IsValueByte;
};

// Where a login stands in an argument that no earlier round masked: every
// reading of its value, and of its text as written, quotes and all.
std::vector<SCredentialSpan> UnmaskedLogins(const CWrittenArgument& argument) {
    std::vector<SCredentialSpan> spans;
    const std::string& value = argument.Value();
    const EValueKind kind = KindOfArgument(value);
    for (const SCredentialSpan& span : LoginSpans(value, kind))
        spans.push_back(argument.WrittenSpan(span.begin, span.end));
    const std::string option = OptionArgument(value);
    for (const SCredentialSpan& span : LoginSpans(option, kind)) {
        const size_t offset = value.size() - option.size();
        spans.push_back(argument.WrittenSpan(offset + span.begin, offset + span.end));
    }
    for (const SCredentialSpan& span : LoginSpans(argument.Written(), kind)) spans.push_back(span);
    // Joined first: the parts are apart, so each byte is looked at once.
    spans = Merged(std::move(spans));
    const std::string masked = std::string(kMaskedLogin) + "@";
    spans.erase(std::remove_if(spans.begin(), spans.end(),
                               [&](const SCredentialSpan& span) {
                                   return argument.ValueOf(span.begin, span.end) == masked;
                               }),
                spans.end());
    return spans;
}

// One argument as written: every login any reading finds masked where it is
// written; then, failing closed, every remembered login or password that
// still stands in its value.
std::string MaskWrittenArgument(std::string written) {
    for (int round = 0; round < kMaxArgumentMaskRounds; ++round) {
        const CWrittenArgument argument(written);
        if (!argument.IsOneArgument()) break;  // never so: an argument's text is one
        const std::vector<SCredentialSpan> logins = UnmaskedLogins(argument);
        if (!logins.empty()) {
            written = argument.Masked(logins, "@");
            continue;
        }
        std::vector<SCredentialSpan> secrets;
        for (const SCredentialSpan& secret : StandingSecrets(argument.Value())) {
            SCredentialSpan span = argument.WrittenSpan(secret.begin, secret.end);
            span.hasPassword = secret.hasPassword;
            secrets.push_back(span);
        }
        if (secrets.empty()) return written;
        written = argument.Masked(Merged(secrets), "");
    }
    // Never clear: nothing after the option's name is kept.
    const CWrittenArgument argument(written);
    if (!argument.IsOneArgument()) return std::count(written.begin(), written.end(), '"') % 2 != 0 ? "***\"" : "***";
    if (argument.Value().empty()) return written;
    const size_t option = OptionArgumentStart(argument.Value(), 0);
    const size_t from = option == npos ? 0 : option;
    if (from >= argument.Value().size()) return written;
    const SCredentialSpan rest = argument.WrittenSpan(from, argument.Value().size());
    return argument.Masked({{rest.begin, written.size(), false}}, "");
}

// [begin, end) of each item of a ";" list (no double-byte character's
// second byte is a ";").
std::vector<std::pair<size_t, size_t>> ListItemRanges(const std::string& value) {
    std::vector<std::pair<size_t, size_t>> items;
    for (size_t begin = 0; begin <= value.size();) {
        const size_t end = std::min(value.find(';', begin), value.size());
        items.emplace_back(begin, end);
        begin = end + 1;
    }
    return items;
}

// The login of every reading of a list, read as one value and item by item,
// joined.
std::vector<SCredentialSpan> ListLoginSpans(const std::string& value) {
    std::vector<SCredentialSpan> spans = LoginSpans(value, EValueKind::kList);
    for (const auto& [begin, end] : ListItemRanges(value))
        for (const SCredentialSpan& span : LoginSpans(value.substr(begin, end - begin), EValueKind::kList))
            spans.push_back({begin + span.begin, begin + span.end, true});
    return Merged(std::move(spans));
}

// text[begin, end) with what the spans (in order, apart) cover masked: a
// part that ends with its login's at sign as "***:***@", any other part as
// "***", so that no piece of a login that runs over the range's ends shows.
std::string MaskedRange(const std::string& text, size_t begin, size_t end, const std::vector<SCredentialSpan>& spans) {
    std::string out;
    size_t done = begin;
    for (const SCredentialSpan& span : spans) {
        if (span.end <= begin || span.begin >= end) continue;
        const size_t from = std::max(span.begin, begin), to = std::min(span.end, end);
        out.append(text, done, from - done);
        out += to == span.end ? kMaskedCredentials : "***";
        done = to;
    }
    return out.append(text, done, end - done);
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
    } else {
        const std::string userInfo = trimmed.substr(m_Span.begin, m_Span.end - 1 - m_Span.begin);
        const size_t colon = userInfo.find(':');
        m_User = userInfo.substr(0, colon);
        if (colon != npos) m_Password = userInfo.substr(colon + 1);
        m_WithoutCredentials = trimmed.substr(0, m_Span.begin) + trimmed.substr(m_Span.end);
    }
    m_CanBeSent = !m_IsUrl || (!m_Span.pastBound && !ShowsLoginToTheTransfer(m_WithoutCredentials));
}

bool HoldsLogin(const std::string& value) { return !LoginSpans(value, EValueKind::kPath).empty(); }

bool ListHoldsLogin(const std::string& list) { return !LoginSpans(list, EValueKind::kList).empty(); }

std::vector<std::string> MaskedListItems(const std::string& value) {
    const std::vector<SCredentialSpan> spans = ListLoginSpans(value);
    std::vector<std::string> items;
    for (const auto& [begin, end] : ListItemRanges(value)) items.push_back(MaskedRange(value, begin, end, spans));
    return items;
}

std::string MaskedList(const std::string& value) { return MaskedRange(value, 0, value.size(), ListLoginSpans(value)); }

std::string MaskCredentials(const std::string& text) {
    // The remembered logins first: a blank may cut the destination short.
    return MaskDestinations(MaskSecrets(text, true), false);
}

std::string MaskCredentialsInText(const std::string& text) {
    return MaskDestinations(MaskSecrets(text, false), false);
}

std::string MaskCredentialsInValue(const std::string& value) {
    return MaskDestinations(MaskSecrets(value, false), true);
}

std::string MaskCredentialsInCommandLine(const std::string& line) {
    // The remembered logins first: one may hold a blank that ends an argument.
    const std::string text = MaskSecrets(line, false);
    std::string out;
    size_t done = 0;
    for (const SCommandLineArgument& argument : SplitCommandLineArguments(text)) {
        out.append(text, done, argument.begin - done);
        out += MaskWrittenArgument(text.substr(argument.begin, argument.end - argument.begin));
        done = argument.end;
    }
    return out + text.substr(done);
}

void CCredentialSecrets::Remember(const std::string& user, const std::string& password) {
    RememberLogin(user, password, true);
}

void CCredentialSecrets::RememberFrom(const std::string& value) {
    const EValueKind kind = KindOfArgument(value);
    for (const std::string& text : {value, OptionArgument(value)}) {
        // The password alone only as the delivery takes it: the other
        // readings may run over other data, and show with their user.
        const CDestination destination(text);
        if (destination.HasCredentials()) Remember(destination.User(), destination.Password());
        for (const std::string& login : LoginReadings(text, kind)) {
            const size_t colon = login.find(':');
            RememberLogin(login.substr(0, colon), login.substr(colon + 1), false);
        }
    }
}

void CCredentialSecrets::RememberFromCommandLine(const std::string& line) {
    for (const SCommandLineArgument& argument : SplitCommandLineArguments(line)) RememberFrom(argument.value);
}

std::string CCredentialSecrets::Mask(const std::string& text) { return MaskSecrets(text, true); }

void CCredentialSecrets::ForgetAll() {
    std::lock_guard<CGuardedMutex> lock(g_SecretsMutex);
    g_Secrets.clear();
}
