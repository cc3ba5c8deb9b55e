/*
 * Routes message ids through an atomically swapped provider function. A null id gives an empty
 * text.
 */
#include "core/MessageText.h"

#include <atomic>

namespace {
std::atomic<MessageTextProvider> g_Provider{nullptr};
}

std::string GetMessageText(const char* id) {
    if (!id) return {};
    if (auto provider = g_Provider.load()) return provider(id);
    return id;
}

void SetMessageTextProvider(MessageTextProvider provider) { g_Provider.store(provider); }
