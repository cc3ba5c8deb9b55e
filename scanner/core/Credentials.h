// The "user:password@" part of a save destination, found by the one rule
// that the delivery (which takes it out and logs in with it) and the
// masking of logs and scan copies (which hides it) share.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// [begin, end) of "user:password@" (or of a user name alone, "user@") in a
// text; end is just past the at sign.
struct SCredentialSpan {
    size_t begin = std::string::npos;
    size_t end = std::string::npos;
    bool hasPassword = false;
    bool Found() const { return begin != std::string::npos; }
};

// The login of the destination that starts at start and ends before limit.
// A URL ("scheme://user:password@host/path", any scheme, any case): where
// the text up to the first "/", "?" or "#" is a host with an optional login
// and numeric port, the login is what comes before its last at sign;
// otherwise the password holds "/", "?" or "#", and the login runs to the
// first at sign that a host follows. A password may so hold "@", ":", "/",
// "?", "#" and blanks, and an at sign in the path stays in the path. A share
// ("\\user:password@host\share", "//...", "\\?\UNC\user:password@host\...")
// has its login before the last at sign of its server name. Without a ":"
// there is no password: a plain user name (no "/", "?" or "#") is found as
// such, anything else is part of the path.
SCredentialSpan FindDestinationCredentials(std::string_view text, size_t start, size_t limit);

// One destination as the delivery takes it: a URL, a share or a local path,
// given as a whole value (blanks, tabs and double quotes around a URL are
// not part of it).
class CDestination {
public:
    explicit CDestination(const std::string& text);

    bool IsUrl() const { return m_IsUrl; }
    // A user name and a password ("user:password@").
    bool HasCredentials() const { return m_Span.hasPassword; }
    // A user name at least ("user@" too).
    bool HasUserInfo() const { return m_Span.Found(); }
    // As written, not percent-decoded: what the delivery logs in with.
    const std::string& User() const { return m_User; }
    const std::string& Password() const { return m_Password; }
    // The destination without its user information; the value as given
    // when it carries none.
    const std::string& WithoutCredentials() const { return m_WithoutCredentials; }

private:
    bool m_IsUrl = false;
    SCredentialSpan m_Span;
    std::string m_User;
    std::string m_Password;
    std::string m_WithoutCredentials;
};

// Every "user:password@" of a URL or share in a text written "***:***@"
// (quoted, after blanks, after an option such as "-p:"), then every
// credential the run delivers with (CCredentialSecrets), however written.
std::string MaskCredentials(const std::string& text);
// The same for one value (a command-line argument, a configured path): a
// destination in it runs to its end, blanks included.
std::string MaskCredentialsInValue(const std::string& value);

// The user names and passwords the run delivers with, process-wide, so that
// they are masked where no destination shows around them (a blank in a
// password, a password alone).
class CCredentialSecrets {
public:
    // Shorter passwords are masked only as part of "user:password": alone
    // they would take ordinary words out of every line.
    static constexpr size_t kMinMaskedPasswordLength = 4;

    static void Remember(const std::string& user, const std::string& password);
    // The credentials of a destination value, when it carries any.
    static void RememberFrom(const std::string& destination);
    static std::string Mask(const std::string& text);
    // Tests start from none.
    static void ForgetAll();
};
