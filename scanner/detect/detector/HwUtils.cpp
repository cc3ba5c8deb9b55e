/*
 * Turns an interface type number into its readable name through a fixed table of names, one per
 * type from 1 upward in order. GetIfType is the only way in: it checks the number against the
 * table's size, indexes the table directly, and logs a debug line when the number falls outside
 * it. There is no other state, and the table is read-only, so calls need no particular order. The
 * header calls the table the IANA interface types and covers 1 to 244. The table's comments number
 * each entry, and that number is the value a caller passes.
 */
#include "detect/detector/HwUtils.h"

#include "core/ScanLogger.h"

namespace {

// IANA interface types 1 to 244.
const char* const kIfTypeNames[] = {
    "Other",  // 1
    "BBN Report 1822 - VDH",  // 2
    "BBN Report 1822 - HDH",  // 3
    "DDN X25",  // 4
    "RFC877 X.25",  // 5
    "Ethernet CSMA/CD",  // 6
    "ISO 88023 CSMA/CD",  // 7
    "ISO 88024 Token Bus",  // 8
    "ISO 88025 Token Ring",  // 9
    "ISO 88026 MAN",  // 10
    "StarLan",  // 11
    "Proteon 10Mbit",  // 12
    "Proteon 80Mbit",  // 13
    "Hyperchannel",  // 14
    "FDDI",  // 15
    "LAPB",  // 16
    "SDLC",  // 17
    "DS-1",  // 18
    "E-1",  // 19
    "Basic Rate ISDN",  // 20
    "Primary Rate ISDN",  // 21
    "Proprietary Pt-Pt Serial",  // 22
    "PPP",  // 23
    "Software Loopback",  // 24
    "EON (CLNP over IP)",  // 25
    "Ethernet 3Mbit",  // 26
    "NSIP (XNS over IP)",  // 27
    "SLIP",  // 28
    "ULTRA",  // 29
    "DS-3/E-3",  // 30
    "SIP (SMDS)",  // 31
    "Frame Relay (DTE)",  // 32
    "RS-232",  // 33
    "Parallel Port",  // 34
    "ARCnet",  // 35
    "ARCnet Plus",  // 36
    "ATM (Cells)",  // 37
    "MIO X.25",  // 38
    "SONET",  // 39
    "X.25 PLE",  // 40
    "ISO 88022 LLC",  // 41
    "LocalTalk",  // 42
    "SMDS DXI",  // 43
    "Frame Relay Service",  // 44
    "V.35",  // 45
    "HSSI",  // 46
    "HIPPI-800",  // 47
    "Modem",  // 48
    "AAL5",  // 49
    "SONET Path",  // 50
    "SONET VP",  // 51
    "SMDS ICIP",  // 52
    "Proprietary Virtual/Internal",  // 53
    "Proprietary Multiplexor",  // 54
    "IEEE 80212 100VG AnyLAN",  // 55
    "FibreChannel",  // 56
    "HIPPI Interfaces",  // 57
    "Frame Relay Interconnect",  // 58
    "ATM Emulated LAN for 802.3",  // 59
    "ATM Emulated LAN for 802.5",  // 60
    "ATM Emulated circuit",  // 61
    "Fast Ethernet 100BaseT",  // 62
    "ISDN and X.25",  // 63
    "CCITT V.11/X.21",  // 64
    "CCITT V.36",  // 65
    "CCITT G703 at 64Kbps",  // 66
    "CCITT G703 at 2Mbps",  // 67
    "SNA X.25 QLLC",  // 68
    "Fast Ethernet 100BaseFX",  // 69
    "Channel",  // 70
    "IEEE 802.11 Radio LAN",  // 71
    "IBM System 360/370 OEMI Channel",  // 72
    "ESCON",  // 73
    "DLSw - Data Link Switching",  // 74
    "ISDN S/T interface",  // 75
    "ISDN U interface",  // 76
    "Link Access Protocol D",  // 77
    "IP Switching Objects",  // 78
    "Remote Source Route Bridging",  // 79
    "ATM Logical Port",  // 80
    "DS-0",  // 81
    "DS-0 Bundle",  // 82
    "Bisynchronous Protocol",  // 83
    "Asynchronous Protocol",  // 84
    "Combat Net Radio",  // 85
    "ISO 802.5r DTR",  // 86
    "Ext Pos Loc Report Sys",  // 87
    "Appletalk Remote Access Protocol",  // 88
    "Proprietary Connectionless Protocol",  // 89
    "CCITT-ITU X.29 PAD Protocol",  // 90
    "CCITT-ITU X.3 PAD Facility",  // 91
    "Multiprotocol Interconnect Over FR",  // 92
    "CCITT-ITU X.213",  // 93
    "Asymmetric Digital Subscriber Loop",  // 94
    "Rate-Adapt. Digital Subscriber Loop",  // 95
    "Symmetric Digital Subscriber Loop",  // 96
    "Very H-Speed Digital Subscrib. Loop",  // 97
    "ISO 802.5 CRFP",  // 98
    "Myricom Myrinet",  // 99
    "Voice recEive and transMit",  // 100
    "Voice Foreign Exchange Office",  // 101
    "Voice Foreign Exchange Station",  // 102
    "Voice Encapsulation",  // 103
    "Voice Over IP Encapsulation",  // 104
    "ATM DXI",  // 105
    "ATM FUNI",  // 106
    "ATM IMA",  // 107
    "PPP Multilink Bundle",  // 108
    "IBM IP Over CDLC",  // 109
    "IBM Common Link Access to Workstn",  // 110
    "IBM StackToStack",  // 111
    "IBM VIPA",  // 112
    "IBM Multi-Protocol Channel Support",  // 113
    "IBM IP Over ATM",  // 114
    "ISO 802.5j Fiber Token Ring",  // 115
    "IBM Twinaxial Data Link Control",  // 116
    "Gigabit Ethernet",  // 117
    "HDLC",  // 118
    "LAPF",  // 119
    "CCITT V.37",  // 120
    "X.25 Multi-Link Protocol",  // 121
    "X.25 Hunt Group",  // 122
    "Transparent HDLC",  // 123
    "Interleave Channel",  // 124
    "Fast Channel",  // 125
    "IP for APPN HPR in IP Networks",  // 126
    "CATV MAC Layer",  // 127
    "CATV Downstream interface",  // 128
    "CATV Upstream interface",  // 129
    "Avalon Parallel Processor",  // 130
    "Encapsulation Interface",  // 131
    "Coffee Pot",  // 132
    "Circuit Emulation Service",  // 133
    "ATM Sub Interface",  // 134
    "Layer 2 Virtual LAN using 802.1Q",  // 135
    "Layer 3 Virtual LAN using IP",  // 136
    "Layer 3 Virtual LAN using IPX",  // 137
    "IP over Power Lines",  // 138
    "Multimedia Mail Over IP",  // 139
    "Dynamic Synchronous Transfer Mode",  // 140
    "Data Communications Network",  // 141
    "IP Forwarding Interface",  // 142
    "Multi-rate Symmetric DSL",  // 143
    "IEEE 1394 High Performance Serial Bus",  // 144
    "HIPPI-6400",  // 145
    "DVB-RCC MAC Layer",  // 146
    "DVB-RCC Downstream Channel",  // 147
    "DVB-RCC Upstream Channel",  // 148
    "ATM Virtual Interface",  // 149
    "MPLS Tunnel Virtual Interface",  // 150
    "Spatial Reuse Protocol",  // 151
    "Voice Over ATM",  // 152
    "Voice Over Frame Relay",  // 153
    "IDSL",  // 154
    "Avici Composite Link Interface",  // 155
    "SS7 Signaling Link",  // 156
    "Proprietary Pt-Pt Wireless Interface",  // 157
    "Frame Forward Interface",  // 158
    "RFC1483 Multiprotocol Over ATM AAL5",  // 159
    "USB (Universal Serial Bus)",  // 160
    "IEEE 802.3ad Link Aggregate",  // 161
    "BGP Policy Accounting",  // 162
    "FRF .16 Multilink Frame Relay",  // 163
    "H323 Gatekeeper",  // 164
    "H323 Voice and Video Proxy",  // 165
    "MPLS",  // 166
    "Multi-frequency signaling link",  // 167
    "High Bit-Rate DSL - 2nd generation",  // 168
    "Multirate HDSL2",  // 169
    "Facility Data Link 4Kbps on a DS1",  // 170
    "Packet over SONET/SDH Interface",  // 171
    "DVB-ASI Input",  // 172
    "DVB-ASI Output",  // 173
    "Power Line Communtications",  // 174
    "Non Facility Associated Signaling",  // 175
    "TR008",  // 176
    "Remote Digital Terminal",  // 177
    "Integrated Digital Terminal",  // 178
    "ISUP",  // 179
    "Proprietary Wireless Mac Layer",  // 180
    "Proprietary Wireless Downstream",  // 181
    "Proprietary Wireless Upstream",  // 182
    "HIPERLAN Type 2 Radio Interface",  // 183
    "Proprietary Broadband Wireless Access Pt-Multipt",  // 184
    "SONET Overhead Channel",  // 185
    "Digital Wrapper",  // 186
    "ATM Adaptation Layer 2",  // 187
    "MAC Layer over Radio Links",  // 188
    "ATM over Radio Links",  // 189
    "Inter Machine Trunks",  // 190
    "Multiple Virtual Lines DSL",  // 191
    "Long Reach DSL",  // 192
    "Frame Relay DLCI End Point",  // 193
    "ATM VCI End Point",  // 194
    "Optical Channel",  // 195
    "Optical Transport",  // 196
    "Proprietary ATM",  // 197
    "Voice Over Cable Interface",  // 198
    "Infiniband",  // 199
    "TE Link",  // 200
    "Q.2931",  // 201
    "Virtual Trunk Group",  // 202
    "SIP Trunk Group",  // 203
    "SIP Signaling",  // 204
    "CATV Upstream Channel",  // 205
    "Acorn Econet",  // 206
    "FSAN 155Mb Symetrical PON interface",  // 207
    "FSAN 622Mb Symetrical PON interface",  // 208
    "Transparent Bridge Interface",  // 209
    "Interface Common to Multiple Lines",  // 210
    "Voice E&M Feature Group D",  // 211
    "Voice FGD Exchange Access North American",  // 212
    "Voice Direct Inward Dialing",  // 213
    "MPEG Transport Interface",  // 214
    "6 to 4 Interface",  // 215
    "GTP (GPRS Tunneling Protocol)",  // 216
    "Paradyne EtherLoop 1",  // 217
    "Paradyne EtherLoop 2",  // 218
    "Optical Channel Group",  // 219
    "HomePNA",  // 220
    "Generic Framing Procedure (GFP)",  // 221
    "Cisco ISL Virtual LAN",  // 222
    "Acteleis proprietary MetaLOOP High Speed Link",  // 223
    "FCIP Link",  // 224
    "Resilient Packet Ring",  // 225
    "RF Qam Interface",  // 226
    "Link Management Protocol",  // 227
    "Cambridge Broadband Networks Limited VectaStar",  // 228
    "CATV Modular CMTS Downstream Interface",  // 229
    "Asymmetric Digital Subscriber Loop Version 2",  // 230
    "MACSecControlled",  // 231
    "MACSecUncontrolled",  // 232
    "Avici Optical Ethernet Aggregate",  // 233
    "atmbond",  // 234
    "voice FGD Operator Services",  // 235
    "MultiMedia over Coax Alliance (MoCA) Interface",  // 236
    "IEEE 802.16 WMAN interface",  // 237
    "Asymmetric Digital Subscriber Loop Version 2, Version 2 Plus and all variants",  // 238
    "DVB-RCS MAC Layer",  // 239
    "DVB Satellite TDM",  // 240
    "DVB-RCS TDMA",  // 241
    "LAPS based on ITU-T X.86/Y.1323",  // 242
    "3GPP WWAN",  // 243
    "3GPP2 WWAN",  // 244
};

}  // namespace

// The result is a pointer into the static table, so it stays valid for the whole program and the
// caller must not free it. An unknown number does not give null: it gives the first entry,
// "Other". That text is the same as for type 1, so a caller cannot tell an unknown number from
// type 1 by the result. Only the debug line shows the difference.
const char* CHwUtils::GetIfType(uint32_t type) {
    // kCount comes from the array's own size, so adding names to the end of the table widens the
    // accepted range without touching this check. With the entries numbered 1 to 244 in the
    // table's comments, kCount is 244.
    constexpr uint32_t kCount = sizeof kIfTypeNames / sizeof kIfTypeNames[0];
    // The table is 1-based in meaning but 0-based in storage, so number n is read from index n -
    // 1. For example, type 6 reads index 5, "Ethernet CSMA/CD", and type 71 reads index 70, "IEEE
    // 802.11 Radio LAN". The lower bound matters because the type is unsigned. Without it, type 0
    // would make type - 1 wrap to 0xFFFFFFFF and index far outside the array. Type 245 fails the
    // upper bound.
    if (type >= 1 && type <= kCount) return kIfTypeNames[type - 1];
    // The value is cast to unsigned so it matches the %u conversion. The function's name is passed
    // as a separate argument rather than written into the format text.
    LogDebug("%s: unknown network interface type: %u", "CHwUtils::GetIfType", static_cast<unsigned>(type));
    // Index 0 holds "Other", which is why it also serves as the fallback for numbers 0 and
    // anything above kCount.
    return kIfTypeNames[0];
}
