// The "user:password@" part of a save destination: the one reading the
// delivery logs in with, and every reading the masking of logs, copies and
// published values hides.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// [begin, end) of "user:password@" (or of a user name alone, "user@") in a
// text; end is just past the at sign.
struct SCredentialSpan {
    size_t begin = std::string::npos;
    size_t end = std::string::npos;
    bool hasPassword = false;
    // A login may end past the bound no reading looks beyond: none is found,
    // and the destination must not be used.
    bool pastBound = false;
    bool Found() const { return begin != std::string::npos; }
};

// The login the delivery takes from the destination that starts at start
// and ends before limit. A URL ("scheme://user:password@host/path", any
// scheme, any case) has no query or fragment: where the text up to the
// first "/" is a host with an optional login and numeric port, the login is
// what comes before its last at sign ("?" and "#" included); otherwise the
// password holds "/", and the login runs to the first at sign after it that
// a host follows. An at sign in the path so stays in the path. A share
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
    // False for a URL whose login runs past the bound, or that would still
    // give the transfer library a login once its own is taken out: such a
    // destination is refused before anything is sent.
    bool CanBeSent() const { return m_CanBeSent; }
    // As written, not percent-decoded: what the delivery logs in with.
    const std::string& User() const { return m_User; }
    const std::string& Password() const { return m_Password; }
    // The destination without its user information; the value as given
    // when it carries none.
    const std::string& WithoutCredentials() const { return m_WithoutCredentials; }

private:
    bool m_IsUrl = false;
    bool m_CanBeSent = true;
    SCredentialSpan m_Span;
    std::string m_User;
    std::string m_Password;
    std::string m_WithoutCredentials;
};

// Whether any reading finds a login with a password in a value: as a
// destination, or as a text the program does not read as one
// ("http:/user:password@host", "user:password@host/dir", and in one path,
// where ";" separates nothing, "u:;password@host"); by characters
// (g_pfnIsLeadByte), and by bytes only as the delivery reads a destination.
bool HoldsLogin(const std::string& value);
// The same for a ";" list (a "-paths:" value, a variable that expands to
// one): a bare drive ("D:") is an item of its own and begins no login.
bool ListHoldsLogin(const std::string& list);

// The items of a ";" list (empty ones too), each as a warning names it: as
// written, with the login of every reading of the whole list, and of the
// item alone, masked. A login whose password runs over a ";" is masked in
// every item it touches.
std::vector<std::string> MaskedListItems(const std::string& value);
// The whole list so masked, as a record or an error names it.
std::string MaskedList(const std::string& value);

// A log line: every login of a URL or share written "***:***@" (quoted,
// after blanks, after an option such as "-p:"; a URL's login runs to the
// last at sign of its item, so that every reading of it is hidden), every
// login the run delivers with (CCredentialSecrets), and such a password
// where it stands as an item of its own.
std::string MaskCredentials(const std::string& text);
// Text kept or read elsewhere (a string of the scan's configuration copy):
// the logins as in a line, never a password inside other data.
std::string MaskCredentialsInText(const std::string& text);
// One value kept or read back elsewhere (an argument, a configured path, a
// published run-state value): a destination in it runs to its end, blanks
// and quotes included; nothing but a login changes.
std::string MaskCredentialsInValue(const std::string& value);

// A command line kept elsewhere (the scan's copy of the configured one):
// argument by argument as the program splits it (by characters, in the
// code page), so that no login reading runs from one argument into the
// next. Each argument's login is masked where it is written, quotes and
// all, by every reading of its value and of its text; a remembered login
// or password still standing in its value is masked too.
std::string MaskCredentialsInCommandLine(const std::string& line);

// The logins the run delivers with or was given, process-wide, so that they
// are masked where no destination shows around them (a blank in a password,
// a value turned into a path).
class CCredentialSecrets {
public:
    // Shorter passwords are masked only as part of "user:password": alone
    // they would take ordinary words out of every line.
    static constexpr size_t kMinMaskedPasswordLength = 4;

    static void Remember(const std::string& user, const std::string& password);
    // The login of every reading of a value (an option's argument, a
    // configured path or command line), whether or not it is a URL. Only a
    // "-paths:" argument is read as a ";" list.
    static void RememberFrom(const std::string& value);
    // The same for each argument of a command line, as the program splits it.
    static void RememberFromCommandLine(const std::string& line);
    // "user:password" where it stands, and a password standing as an item
    // of its own (between blanks, quotes or the text's ends): for lines.
    static std::string Mask(const std::string& text);
    // Tests start from none.
    static void ForgetAll();
};
