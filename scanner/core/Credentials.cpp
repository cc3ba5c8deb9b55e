#include "core/Credentials.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>
#include <vector>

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

// Whether the transfer library, given url, would still find a login with a
// password in it: its authority ends at the first "/", "?" or "#".
bool ShowsLoginToTheTransfer(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == npos) return false;
    const size_t auth = colon + 3;
    const size_t end = std::min(url.find_first_of("/?#", auth), url.size());
    const size_t at = LastIn(url, '@', auth, end);
    return at != npos && LastIn(url, ':', auth, at) != npos;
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

std::string MaskDestinations(const std::string& text, bool oneValue) {
    std::string out;
    size_t done = 0;
    ForEachLogin(text, oneValue, [&](const SCredentialSpan& span) {
        out.append(text, done, span.begin - done);
        out += kMaskedCredentials;
        done = span.end;
    });
    return done == 0 ? text : out + text.substr(done);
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

// What a Windows user name may hold: no separator, blank or quote, and none
// of the characters the system refuses in one.
bool MayStandInAUserName(char c) {
    return !IsPathSeparator(c) && !std::isspace(static_cast<unsigned char>(c)) &&
           std::string_view("\"/\\[]:;|=,+*?<>").find(c) == std::string_view::npos;
}

// A value the program does not read as a destination may still be printed
// with a login: after any leading option name, and any "name:" with
// separators (a scheme, a drive), a user name (no separator, blank or
// quote, nor any other character a Windows user name cannot hold), ":" and
// a password up to the value's last at sign. "u:pw@host"
// is so a login, not a path relative to the drive U:; the option's name is
// never part of one ("-l:O:\dir\@x" holds none).
std::string LooseUserInfo(std::string_view value) {
    const size_t at = value.rfind('@');
    if (at == npos) return {};
    size_t pos = std::min(value.find_first_not_of(" \t\""), at);
    if (const size_t argument = OptionArgumentStart(value, pos); argument != npos && argument < at) {
        pos = std::min(value.find_first_not_of(" \t\"", argument), at);
        while (pos < at && IsPathSeparator(value[pos])) ++pos;
    }
    for (;;) {
        size_t name = pos;
        while (name < at && IsSchemeChar(value[name])) ++name;
        if (name == pos || name + 1 >= at || value[name] != ':' || !IsPathSeparator(value[name + 1])) break;
        pos = name + 1;
        while (pos < at && IsPathSeparator(value[pos])) ++pos;
    }
    const size_t colon = value.find(':', pos);
    if (colon == npos || colon >= at || colon == pos) return {};
    for (size_t i = pos; i < colon; ++i)
        if (!MayStandInAUserName(value[i])) return {};
    return std::string(value.substr(pos, at - pos));
}

// The loose reading of every item of a ";" list ("-paths:" takes one), each
// a value of its own: no user name spans a ";", so the whole value's
// reading finds none past the first item.
void AddLooseReadings(const std::string& value, std::vector<std::string>& logins) {
    const std::string whole = LooseUserInfo(value);
    if (!whole.empty()) logins.push_back(whole);
    if (value.find(';') == npos) return;
    std::string rest = value, item;
    while (CutToken(rest, item, ';')) {
        const std::string login = LooseUserInfo(item);
        if (!login.empty() && login != whole) logins.push_back(login);
    }
}

// The text after an option's name ("-p:", "/cfg=").
std::string OptionArgument(const std::string& value) {
    const size_t argument = OptionArgumentStart(value, 0);
    return argument == npos ? std::string() : value.substr(argument);
}

// "user:password" of every reading of a value.
std::vector<std::string> LoginReadings(const std::string& value) {
    std::vector<std::string> logins;
    const CDestination destination(value);
    if (destination.HasCredentials()) logins.push_back(destination.User() + ":" + destination.Password());
    for (const bool oneValue : {true, false})
        ForEachLogin(value, oneValue, [&](const SCredentialSpan& span) {
            logins.push_back(value.substr(span.begin, span.end - 1 - span.begin));
        });
    AddLooseReadings(value, logins);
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

bool EndsAnItem(const std::string& text, size_t i, bool before) {
    if (before ? i == 0 : i >= text.size()) return true;
    const char c = text[before ? i - 1 : i];
    return std::isspace(static_cast<unsigned char>(c)) || c == '"';
}

// A login stands where no letter or digit runs on into it (that would be
// another name or password); a password alone only as an item of its own,
// never inside other data (a folder, a tag, a variable list).
bool StandsAlone(const std::string& text, size_t at, const SSecret& secret) {
    const size_t end = at + secret.text.size();
    if (secret.kind == ESecret::kPassword) return EndsAnItem(text, at, true) && EndsAnItem(text, end, false);
    return (at == 0 || !IsAlnum(text[at - 1])) && (end >= text.size() || !IsAlnum(text[end]));
}

std::string MaskSecrets(const std::string& text, bool passwordsAlone) {
    std::lock_guard<CGuardedMutex> lock(g_SecretsMutex);
    if (g_Secrets.empty()) return text;
    std::string out = text;
    for (const SSecret& secret : g_Secrets) {
        if (secret.kind == ESecret::kPassword && !passwordsAlone) continue;
        const std::string mask = secret.kind == ESecret::kLogin ? "***:***" : "***";
        for (size_t at = out.find(secret.text); at != npos;) {
            if (!StandsAlone(out, at, secret)) {
                at = out.find(secret.text, at + 1);
                continue;
            }
            out.replace(at, secret.text.size(), mask);
            at = out.find(secret.text, at + mask.size());
        }
    }
    return out;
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

bool HoldsLogin(const std::string& value) { return !LoginReadings(value).empty(); }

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
        out += MaskDestinations(text.substr(argument.begin, argument.end - argument.begin), true);
        done = argument.end;
    }
    return out + text.substr(done);
}

void CCredentialSecrets::Remember(const std::string& user, const std::string& password) {
    RememberLogin(user, password, true);
}

void CCredentialSecrets::RememberFrom(const std::string& value) {
    for (const std::string& text : {value, OptionArgument(value)}) {
        // The password alone only as the delivery takes it: the other
        // readings may run over other data, and show with their user.
        const CDestination destination(text);
        if (destination.HasCredentials()) Remember(destination.User(), destination.Password());
        for (const std::string& login : LoginReadings(text)) {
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
