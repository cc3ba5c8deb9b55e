/*
 * Holds the scanner's message texts by id: Fill loads the built-in English table, Add can extend
 * it or override single entries, and GetMessageText returns the text, or the id itself when it is
 * unknown. InstallAsProvider publishes one catalogue through an atomic pointer and registers the
 * static ProvideText with the message-text layer, so lookups made anywhere reach that catalogue.
 * The destructor unregisters only when its own catalogue is still the installed one, so destroying
 * a replaced catalogue leaves the newer one working. BuiltinEntries hands out the raw table.
 */
#include "app/run/MessageCatalogue.h"

#include <atomic>

#include "core/MessageText.h"

namespace {

// The texts are plain ASCII, so they need no conversion to the active code page.
const SMessageEntry g_BuiltinMessages[] = {
    {"msg_scn_fsf_savinglocal", "saving local scan file"},
    {"msg_scn_fsf_savinglocalto_s", "saving local scan file to %s"},
    {"msg_scn_fsf_savingoffsite", "saving offsite scan file"},
    {"msg_scn_fsf_savingoffsiteto_s", "saving offsite scan file to %s"},
    {"msg_scn_fsf_savingmach", "saving machine data"},
    {"msg_scn_fsf_savingdirdata", "saving directory Data"},
    {"msg_scn_fsf_savingfiledata", "saving file data"},
    {"msg_scn_err_dupl_dirnames", "Unable to create a uniquely named save directory."},
    {"msg_scn_err_savingfsfto_si", "Problem saving scan file to %s, error code %d."},
    {"msg_scn_err_offsitefsfnotsaved", "Offsite scan file not saved."},
    {"msg_scn_err_crypto_failed", "Internal error: the signaturing module is not consistent."},
    {"msg_scn_fsf_copying_offsite", "copying local scan file offsite"},
    {"msg_scn_fsf_creating_delta", "creating delta scan file"},
    {"msg_scn_fsf_checking_offsite_id_s", "verifying offsite scan %s"},
    {"msg_scn_fsf_wait_before_retying_ddd", "Waiting for %d seconds before retrying (attempt %d of %d)."},
    {"msg_scn_no_user_logged_in", "No user is logged in, exiting."},
    {"msg_scn_err_assettag_empty", "hwAssetTag is empty, please change the scanner configuration to populate this asset field with a non-empty value."},
    {"msg_scn_err_proflist_too_big", "The list of user profiles is too big."},
    {"msg_scn_err_nofilespace_s", "Out of swap space - cannot store more files in scan file"},
    {"msg_scn_err_savingfiledata", "Error saving file data"},
    {"msg_scn_err_initlocalfsf", "Error initialising local scan file"},
    {"msg_scn_err_initoffsitefsf", "Error initialising offsite scan file"},
    {"msg_scn_err_hwdetect", "Error in hardware detection: hardware data not available"},
    {"msg_scn_err_shouldnt_run", "   Scanner should not run today"},
    {"msg_scn_err_uptodate", "   Scanner is up-to-date"},
    {"msg_scn_err_userinterrupted", "Interrupted by user."},
    {"msg_scn_err_fatalprogramfailure", "Fatal program failure, code #"},
    {"msg_scn_err_contactsupplier", "Please contact your supplier."},
    {"msg_scn_fsf_err_creating_delta_s", "Error creating delta scan file (%s). Full scan file will be saved instead."},
    {"msg_scn_err_unsupported_platform", "Unsupported platform"},
    {"msg_scn_err_unknown_log_level_s", "Unknown log level: %s"},
    {"msg_scn_err_inv_value_for_param_ss", "Invalid value for parameter %s: %s"},
    {"msg_scn_err_inv_offsite_url_s", "Invalid offsite URL: %s"},
    {"msg_scn_err_curl_init_failed", "CURL initialization failed"},
    {"msg_scn_err_osfindnext_param", "Invalid parameter for the next file search."},
    {"msg_scn_err_blksize_failed", "Unable to determine the block size of the file system."},
    {"msg_scn_hwd_getbiosinfo", "Get BIOS info"},
    {"msg_scn_hwd_gethostid", "Get host id"},
    {"msg_scn_hwd_getlogonid", "Get logon id"},
    {"msg_scn_hwd_getdomain", "Get domain"},
    {"msg_scn_hwd_getdns", "Get DNS info"},
    {"msg_scn_hwd_gettcpip", "TCP/IP info"},
    {"msg_scn_hwd_getosinfo", "Get OS info"},
    {"msg_scn_hwd_getuserprofiles", "User Profiles"},
    {"msg_scn_cmdline_instapps", "OS Registered Applications"},
    {"msg_scn_cmdline_instappswmi", "WMI Software Features"},
    {"msg_scn_cmdline_instappsfiledata", "Packaged File Data"},
    {"msg_scn_cmdline_instsoftidtags", "Software Identification Tags"},
    {"msg_scn_hwd_getpackages", "Get installed packages"},
    {"msg_scn_hwd_partitiondata", "Get partition data"},
    {"msg_scn_hwtest_ok", " - ok"},
    {"msg_scn_hwtest_failed", " - failed"},
    {"msg_scn_scanstats_s", "total scan time: %s"},
    {"msg_scn_scan_files_u", "total scanned files: %lu"},
    {"msg_scn_scan_files_in_arcs_u", "total scanned files in archives: %lu"},
    {"msg_scn_scan_arc_dirs_u", "total scanned directories in archives: %lu"},
    {"msg_scn_scan_arcs_u", "total scanned archives: %lu"},
    {"msg_scn_scan_dirs_u", "total scanned directories: %lu"},
    {"msg_scn_scan_filtered_files_u", "total filtered files: %lu"},
    {"msg_scn_scan_filtered_dirs_u", "total filtered directories: %lu"},
    {"msg_scn_stream_read_error_s", "The stream returned an error reading %s."},
    {"msg_scn_stream_write_error_s", "The stream returned an error writing %s."},
    {"msg_scn_err_update_problem", "Problem updating the temporary data file"},
    {"msg_scn_err_add_problem", "Problem adding to the temporary data file"},
    {"msg_scn_temp_store_header", "Temporary QSE scanner data file"},
    {"msg_scn_cannot_create_temp", "Cannot create temporary external storage file"},
    {"msg_scn_cmdline_usage", "Usage"},
    {"msg_scn_cmdline_showhelp", "Show this help message"},
    {"msg_scn_cmdline_forceoffsfsf", "Do not check disk space saving offsite scan file"},
    {"msg_scn_cmdline_fsfname", "Force scan file name to be <Name>"},
    {"msg_scn_cmdline_offsitepath", "Override default offsite scan file save path"},
    {"msg_scn_cmdline_refillpath", "Override default path for refilling"},
    {"msg_scn_cmdline_certpath", "Specify path to the certificate file"},
    {"msg_scn_cmdline_scandays", "Scan only if previous scan was more than Count days ago"},
    {"msg_scn_cmdline_scandayofweek", "Scan only on specified day of week(0-Sun)"},
    {"msg_scn_cmdline_dis_hw", "Switches for disabling single hardware tests"},
    {"msg_scn_cmdline_en_hw", "Switches for enabling single hardware tests"},
    {"msg_scn_cmdline_path", "Specify path to directories to scan"},
    {"msg_scn_cmdline_cfg", "Specify scanner configuration file"},
    {"msg_scn_cmdline_scripts", "Specify path to a directory that contains pre/post scan scripts"},
    {"msg_scn_cmdline_localscanfilename", "Override default local scan file name"},
    {"msg_scn_cmdline_visible", "Do not make local scan file hidden/read-only"},
    {"msg_scn_cmdline_temppath", "Specify path for storing temporary files"},
    {"msg_scn_action_prescan", " + running pre-scan scripts"},
    {"msg_scn_action_postscan", " + running post-scan scripts"},
    {"msg_scn_cmdline_log", "Specify scan log level: trace, debug or off (default)"},
    {"msg_scn_cmdline_displayswitches", "Switches for disabling single hardware tests:"},
    {"msg_scn_cmdline_bios", "Bios Data"},
    {"msg_scn_cmdline_video", "Video Data"},
    {"msg_scn_cmdline_port", "Port Data"},
    {"msg_scn_cmdline_mouse", "Keyboard and Mouse Data"},
    {"msg_scn_cmdline_disk", "Disk Data"},
    {"msg_scn_cmdline_disklocalUSB", "Local USB hard drives"},
    {"msg_scn_cmdline_memory", "Memory Data"},
    {"msg_scn_cmdline_cpu", "CPU Data"},
    {"msg_scn_cmdline_os", "OS Data"},
    {"msg_scn_cmdline_scsi", "SCSI Data"},
    {"msg_scn_cmdline_profiles", "User profiles"},
    {"msg_scn_cmdline_network", "Network Data"},
    {"msg_scn_cmdline_bus", "Bus Data"},
    {"msg_scn_cmdline_usb", "USB Data"},
    {"msg_scn_unix_sysconf", "UNIX System Configuration"},
    {"msg_scn_err_file_not_found_s", "File or path not found: %s"},
    {"msg_scn_detecting", "detecting"},
    {"msg_scn_copyright", "Copyright (c) Corvane Systems. All rights reserved."},
    {"msg_scn_copyright_linux_x86", "Portions of the Linux (x86) scanner are used under licence."},
    {"msg_scn_copyright_telmor_zorva", "Portions of the Zorva scanner are used under licence."},
    {"msg_scn_copyright_telmor_ia64", "Portions of the Zorva (IA64) scanner are used under licence."},
    {"msg_scn_copyright_solaris_sparc", "Portions of the Solaris (SPARC) scanner are used under licence."},
    {"msg_scn_copyright_solaris_x86", "Portions of the Solaris (x86) scanner are used under licence."},
    {"msg_scn_copyright_aix_ppc", "Portions of the AIX scanner are used under licence."},
    {"msg_scn_action_readparameters", " + reading scanner parameters"},
    {"msg_scn_action_scanningsoftware", " + scanning software"},
    {"msg_scn_computer_name_s", " + computer name: %s"},
    {"msg_scn_action_hwdetect", " + hardware detection"},
    {"msg_scn_sleep_maxrand_ldld", " + Sleeping for %ld seconds (maximum delay is %ld seconds)."},
    {"msg_scn_action_saving", " + saving..."},
    {"msg_scn_info_end", "end of scan"},
    {"msg_scn_info_scancomplete", " - software scan complete"},
    {"msg_scn_info_exit_d", "exit: rc = %d"},
    {"msg_scn_info_exit_d_success", "exit: rc = %d (SUCCESS)"},
    {"msg_scn_software_opening", "Opening"},
    {"msg_scn_software_signaturing", "Signaturing"},
    {"msg_scn_software_identifying", "Identifying"},
    {"msg_scn_software_checksumming", "Checksumming"},
    {"msg_scn_software_storing", "Storing"},
    {"msg_scn_software_closing", "Closing"},
    {"msg_scn_refilling_from", "   refilling from %s"},
    {"msg_scn_fsf_lastscanday", " Last scan was %d days ago"},
    {"msg_scn_fsf_should_run", "   Scanner should run today"},
    {"msg_scn_fsf_refillfile", "   Checking the age of scan file %s"},
    {"msg_scn_fsf_rename_error_ss", "Failed to rename local scan file %s to %s"},
    {"msg_hwd_GetClusterData", "Cluster Data"},
    {"msg_hwd_GetDeviceDriverFiles", "Device driver files"},
    {"msg_hwd_GetServices", "Services"},
    {"msg_hwd_GetVMData", "Virtual Machine Data"},
    {"msg_hws_CardPCI", "PCI Cards"},
    {"msg_hws_CardPCMCIA", "PCMCIA Cards"},
    {"msg_hws_CardMCA", "MCA Cards"},
    {"msg_hws_CardEISA", "EISA Cards"},
    {"msg_hws_CardISAPnP", "ISA PnP Card detection"},
    {"msg_hws_SCSISerialNo", "SCSI/IDE serial numbers"},
    {"msg_swNothingToScanS", "No volumes scanned (%s in list)"},
    {"msg_swNoVolumesScanned", "Command line override: no volumes scanned"},
    {"msg_swScanningTheseS", "Scanning these volumes ( %s ):"},
    {"msg_swsrcCommandLine", "Command Line"},
    {"msg_swsrcClassic", "Classic"},
    {"msg_swsrcShortcuts", "Windows shortcuts"},
    {"msg_swsrcServices", "Services"},
    {"msg_swsrcEnvVars", "Environment"},
    {"msg_swsrcFileAssoc", "File Associations"},
    {"msg_swsrcUsage", "Software Utilization"},
    {"msg_swsrcJavaHome", "Java Home"},
    {"msg_swsrcProgramFiles", "Program Files/Applications"},
    {"msg_swsrcNonGlobalZoneRoots", "Non-Global Zone Roots"},
    {"msg_vdd_Init", "Initialise VDD"},
    {"msg_vdd_PCI", "VDD: PCI detection"},
    {"msg_vdd_EISA", "VDD: EISA detection"},
    {"msg_vdd_BIOS", "VDD: Read BIOS memory"},
    {"msg_vdd_Keston", "VDD: Get Keston Asset Tag"},
    {"msg_hwd_BIOSExt", "Get BIOS Extensions"},
    {"msg_hwd_AssetTag", "Get Asset Tag"},
    {"msg_hwd_GetSoundcard", "Get soundcard"},
    {"msg_hwd_GetPrinters", "Get printers"},
    {"msg_hwd_GetModems", "Get modems"},
    {"msg_hwd_Detect_Port", "Detect Ports"},
    {"msg_hwd_GetASPI", "Detect ASPI"},
    {"msg_hwd_GetAssociatedDirs", "Directories from file associations"},
    {"msg_hwd_GetBIOSDate", "Get BIOS date"},
    {"msg_hwd_GetBIOSInfo", "Get BIOS info"},
    {"msg_hwd_GetCPUSpd", "Get CPU Speed"},
    {"msg_hwd_GetCPUType", "Get CPU Type"},
    {"msg_hwd_GetDDCData", "Get DDC Data"},
    {"msg_hwd_GetDell", "Get Dell Info"},
    {"msg_hwd_GetDOSVer", "Get DOS Version"},
    {"msg_hwd_GetEISACards", "Detecting EISA"},
    {"msg_hwd_GetPCICards", "PCI Card info"},
    {"msg_hwd_GetMCACards", "Detecting MCA"},
    {"msg_hwd_GetISAPNPCards", "Get ISA PnP Cards"},
    {"msg_hwd_OrganiseVolumes", "Organise volume data for scan"},
    {"msg_hwd_GetMountPoints", "Get Mount Points"},
    {"msg_hwd_GetROMDate", "Get ROM date"},
    {"msg_hwd_GetGraphCard", "Get Graphics card"},
    {"msg_hwd_GetKbd", "Get Keyboard"},
    {"msg_hwd_GetMouse", "Get Mouse"},
    {"msg_hwd_TotalMemory", "Detect Total Memory"},
    {"msg_hwd_SwapFiles", "Swap Files"},
    {"msg_hwd_GetLocale", "Locale Information"},
    {"msg_hwd_GetUserProfiles", "User Profiles"},
    {"msg_hwd_GetInstalledApps", "OS Registered Applications"},
    {"msg_hwd_GetInstalledAppsWMI", "WMI Software Features"},
    {"msg_hwd_GetInstalledAppsFileData", "Packaged File Data"},
    {"msg_hwd_GetInstalledSoftIdentificationTags", "Software Identification Tags"},
    {"msg_hwd_GetWindowsSettings", "Windows Settings"},
    {"msg_hwd_GetShortcuts", "Desktop and Start Menu"},
    {"msg_hwd_GetNet", "Detect Network"},
    {"msg_hwd_GetNETBIOS", "Get NETBIOS Address"},
    {"msg_hwd_GetIPX", "Get IPX Address"},
    {"msg_hwd_GetTCPIP", "TCP/IP info"},
    {"msg_hwd_GetFloppyDisks", "Get Floppy Disks"},
    {"msg_hwd_GetPCMCIA", "Detect PCMCIA"},
    {"msg_hwd_GetPnP", "Detect PnP"},
    {"msg_hwd_GetSCSIDevices", "Get SCSI/IDE/ATAPI devices"},
    {"msg_hwd_GetShareList", "Share list"},
    {"msg_hwd_GetUSB", "Detect USB"},
    {"msg_hwd_GetUserInfo", "User information"},
    {"msg_hwd_SMBIOS", "Get SMBIOS data"},
    {"msg_hwHardDisks", "Hard Disks"},
    {"msg_hwOtherDrives", "Other Drives"},
    {"msg_hwWinNTLowLevel", "Low level VDD"},
    {"msg_NoDescription", "[No Description]"},
    {"msg_scn_hwd_containers", "Containers"},
};

// The catalogue that ProvideText reads; null before InstallAsProvider and after the installed
// catalogue is destroyed.
std::atomic<const CMessageCatalogue*> g_Installed{nullptr};

}  // namespace

// 100 is the initial size hint for the text map, before any entry is added.
CMessageCatalogue::CMessageCatalogue() : m_Texts(100) {}

CMessageCatalogue::~CMessageCatalogue() {
    // compare_exchange_strong needs the expected value as an lvalue; it clears the pointer only
    // while it still points at this object, and only then is the provider unregistered.
    const CMessageCatalogue* self = this;
    if (g_Installed.compare_exchange_strong(self, nullptr)) SetMessageTextProvider(nullptr);
}

void CMessageCatalogue::Fill() {
    // Add overwrites, so calling Fill after custom Add calls resets those ids to their built-in
    // texts.
    for (const SMessageEntry& entry : g_BuiltinMessages) Add(entry.m_Id, entry.m_Text);
}

// Inserts a new id or replaces the text of an existing one.
void CMessageCatalogue::Add(const std::string& id, const std::string& text) { m_Texts[id] = text; }

std::string CMessageCatalogue::GetMessageText(const char* id) const {
    // A null id gives an empty string; an unknown id comes back as its own text, so a missing
    // message still shows which id was asked for.
    if (!id) return {};
    auto it = m_Texts.find(id);
    return it == m_Texts.end() ? std::string(id) : it->second;
}

// Tells a known id apart from one that GetMessageText would only echo back.
bool CMessageCatalogue::Contains(const std::string& id) const { return m_Texts.count(id) != 0; }

void CMessageCatalogue::InstallAsProvider() {
    // The pointer is stored before the provider is registered, so the first lookup through
    // ProvideText already finds this catalogue; installing a second catalogue replaces the first.
    g_Installed.store(this);
    SetMessageTextProvider(&CMessageCatalogue::ProvideText);
}

const SMessageEntry* CMessageCatalogue::BuiltinEntries(size_t* count) {
    // count may be null; the entry count is the table's size, fixed at compile time.
    if (count) *count = sizeof(g_BuiltinMessages) / sizeof(g_BuiltinMessages[0]);
    return g_BuiltinMessages;
}

// Static, so its address can serve as the provider callback without an object; with no catalogue
// installed it returns the id unchanged, or an empty string for a null id.
std::string CMessageCatalogue::ProvideText(const char* id) {
    // The pointer is loaded once, so a single lookup uses a single catalogue even when another is
    // installed meanwhile.
    const CMessageCatalogue* catalogue = g_Installed.load();
    if (!catalogue) return id ? std::string(id) : std::string();
    return catalogue->GetMessageText(id);
}
