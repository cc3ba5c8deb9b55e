// Environment access through replaceable functions, so that reads can come
// from the logged-on user's environment block while the scanner works for
// that user.
#pragma once
#include <cstdint>
#include <string>

// The n-th entry ("name=value") of an environment, or null past the end.
using GetEnvEntryFn = const char* (*)(int32_t index);
// A variable's value; empty when unset.
using GetEnvVarFn = std::string (*)(const std::string& name);

extern GetEnvEntryFn g_pfnGetEnvEntry;
extern GetEnvVarFn g_pfnGetEnvVar;

// Defaults: the process environment.
const char* GetProcessEnvEntry(int32_t index);
std::string GetProcessEnvVar(const std::string& name);

// The value of TEMP through g_pfnGetEnvVar.
std::string GetTempDirFromEnv();
// Expands %NAME% references from the process environment; empty on failure.
std::string WinExpandEnvironmentStrings(const std::string& text);
// Expands %NAME% references as the system does, reading the variables
// through g_pfnGetEnvVar (the user's while the run works for one): a name
// with no value stays as written, and its closing "%" may open the next.
std::string ExpandEnvironmentReferences(const std::string& text);
