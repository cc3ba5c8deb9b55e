// Calls with the faults the usage check exists for; never compiled.
void Faulty(const char* path, int code) {
    LogMsg("msg_scn_fsf_savinglocalto_s");                            // %s without its argument
    LogMsgError("msg_scn_err_savingfsfto_si", path, code, 3);         // one argument too many
    LogMsgWarning("msg_scn_no_such_message");                         // not catalogued
    LogMsg("msg_scn_sleep_maxrand_ldld",
           static_cast<long>(code), MaxDelay(code, ","));             // right, over two lines
    LogMsg("msg_scn_info_end");                                       // right
    // LogMsg("msg_scn_commented_out");
}
