// The bus step's decisions: which bus types the machine has and the cards on
// its ISA Plug and Play, EISA, PCI and PCMCIA buses, from the registry seam
// and the driver pass's records; and the writer that stores them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CHwIndex;
class CHwRoot;
class IDeviceRegistry;
class IDriverPassRecords;

enum EBus : int32_t { kBusISA = 0, kBusEISA = 1, kBusPCI = 2, kBusMCA = 3, kBusPCMCIA = 4, kBusCount = 14 };

struct SCard {
    int32_t bus = 0;
    int32_t cardClass = 5;
    int64_t vendorId = -1;  // -1: unknown, as for the two below
    int64_t cardId = -1;
    int64_t revision = -1;
    std::string name;
    std::string vendor;
};

struct SBusSources {
    const IDeviceRegistry* registry = nullptr;
    const IDriverPassRecords* records = nullptr;
    bool pcmciaDeviceOpens = false;  // "\\.\pcmcia0" opened
    uint32_t osMajor = 0;
    uint32_t osMinor = 0;
};

// Bits of enumBuses.
uint32_t GetPresentBusTypes(const IDeviceRegistry& registry, bool pcmciaDeviceOpens);

std::vector<SCard> GetISAPnPCards(const SBusSources& sources);
std::vector<SCard> GetEISACards(const IDriverPassRecords& records);
std::vector<SCard> GetPCICards(const SBusSources& sources);
std::vector<SCard> GetPCMCIACards(const SBusSources& sources);

// PCI base class standing in for a registry class category when no header was read.
uint8_t PciBaseClassOfCategory(int32_t category);

class CBusCardWriter {
public:
    explicit CBusCardWriter(CHwRoot& store) : m_Store(store) {}
    // A new hwBusesSupported instance named bus.
    std::unique_ptr<CHwIndex> AddBus(int32_t bus);
    // The bus's hwBusesSupported instance, made when missing; null when the store has no such group.
    std::unique_ptr<CHwIndex> GetBusIndex(int32_t bus);
    void AddCard(const SCard& card);

private:
    CHwRoot& m_Store;
};

// The card part of the bus step: bus names, then each bus's cards behind its test.
void RunBusCards(CHwRoot& store, const SBusSources& sources, const std::function<bool(int32_t test)>& isTestOn);
