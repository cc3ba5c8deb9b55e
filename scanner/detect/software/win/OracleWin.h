// Where the Oracle central inventory is registered.
#pragma once
#include <string>

// The key's "inst_loc": on a 64-bit Windows from the 64-bit view, else from
// the view a 32-bit installer writes to; empty when missing.
std::string ReadOracleInstLoc(const std::string& key);
