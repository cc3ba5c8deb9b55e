#include "app/assets/AssetEnvironment.h"

#include "core/Environment.h"

std::string CQSEAssetEnvironment::GetValue() const {
    // With no lookup function installed the raw value is empty, and it still goes through the
    // extraction.
    std::string raw = g_pfnGetEnvVar ? g_pfnGetEnvVar(m_Record.m_Parameter) : std::string();
    return ApplyExtraction(raw);
}
