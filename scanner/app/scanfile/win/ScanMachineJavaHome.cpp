// The Java installations' home folders, from the registry's native view.
#include "app/scanfile/ScanMachine.h"
#include "core/win/Registry.h"

namespace {

// This is called for each key the walk visits, and a key without a JavaHome value adds nothing.
// context.m_Data holds the scan machine that AddJavaHomeDirectories put there.
void JavaHomeKeyCallback(wxRegKey& key, const std::string&, const std::string&, SRegWalkContext& context) {
    std::string home = WinRegGetKeyValue(key, "JavaHome", nullptr, true);
    if (!home.empty()) static_cast<CScanMachine*>(context.m_Data)->AddScanDirectory(home);
}

}  // namespace

void CScanMachine::AddJavaHomeDirectories() {
    SRegWalkContext context;
    context.m_Data = this;
    WinRegWalkKeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft", 2, JavaHomeKeyCallback, context, true);
}
