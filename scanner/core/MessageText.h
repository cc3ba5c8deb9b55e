// Message ids -> texts. The catalogue lives in the application; the core only
// needs a way to ask for a text, so the application installs the provider.
#pragma once
#include <string>

using MessageTextProvider = std::string (*)(const char* id);

// The catalogue text of the id, or the id itself when there is none.
std::string GetMessageText(const char* id);
void SetMessageTextProvider(MessageTextProvider provider);
