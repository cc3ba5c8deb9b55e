/*
 * Keeps every definition's encoded records in one contiguous run inside memory blocks laid end to
 * end in a logical byte space, with a sorted item table giving each id's offset and length. Add
 * methods check the definition and its type, choose or allocate the instance index, encode, and
 * call StoreRecord. StoreRecord either starts a run in a block with room or grows the run's block
 * and moves the runs behind it. Readers walk a run record by record with the type's encoder. Each
 * store bumps a counter that invalidates the cached index-to-position maps.
 */
#include "core/HwRoot.h"

#include <algorithm>
#include <cstring>

#include "core/Encoder.h"
#include "core/HwBaseDefinition.h"
#include "core/HwDefinitionList.h"
#include "core/HwIndex.h"
#include "core/Parameters.h"
#include "core/ScanLogger.h"

namespace {

// Unused block bytes are set to this value.
constexpr uint8_t kFiller = 0xCC;
// With 1 KB blocks, the store starts with seven blocks at bases 0, 1024, and so on up to 6144.
constexpr int32_t kInitialBlocks = 7;

// Calls visit(record, size) for each record of a run until visit answers false.
template <class F>
void WalkRun(const CHwRoot::SRun& run, const CEncoder& encoder, int32_t depth, F visit) {
    int32_t pos = 0;
    while (pos < run.length) {
        int32_t size = encoder.RecordSize(run.data + pos, run.length - pos, depth);
        // A non-positive size means the encoder cannot read a record there, so the walk ends
        // rather than looping or overrunning the run.
        if (size <= 0) return;
        if (!visit(run.data + pos, size)) return;
        pos += size;
    }
}

// Used only for the debug line in AddDate.
std::string DebugDate(int64_t ms) {
    return CParameters::FormatLocal(ms, "%Y-%m-%d") + " " + CParameters::FormatLocal(ms, "%H:%M:%S");
}

}  // namespace

CHwRoot::CHwRoot(CHwDefinitions& definitions) : m_Definitions(definitions) {
    for (int32_t i = 0; i < kInitialBlocks; ++i) AppendBlock(kBlockSize);
    // Block 0 stays current, so the first new run goes to block 1 and ChooseBlock never picks the
    // current block while another one has room.
    m_Current = 0;
}

CHwRoot::~CHwRoot() {
    // Lowers the use counters this store raised, so definitions are not left marked after the
    // store is gone.
    if (m_InUse) MarkDefinitionsInUse(false);
}

// ---- items and blocks ----------------------------------------------------

size_t CHwRoot::ItemPosition(int32_t id) const {
    // m_Items is kept sorted by id, so lower_bound gives either the item's place or the place
    // where a new id must be inserted.
    auto it = std::lower_bound(m_Items.begin(), m_Items.end(), id,
                               [](const SItem& item, int32_t wanted) { return item.id < wanted; });
    return static_cast<size_t>(it - m_Items.begin());
}

const CHwRoot::SItem* CHwRoot::FindItem(int32_t id) const {
    size_t pos = ItemPosition(id);
    return pos < m_Items.size() && m_Items[pos].id == id ? &m_Items[pos] : nullptr;
}

CHwRoot::SItem* CHwRoot::FindOrAddItem(int32_t id) {
    size_t pos = ItemPosition(id);
    if (pos < m_Items.size() && m_Items[pos].id == id) return &m_Items[pos];
    // The insert keeps the sort order. The new item has offset -1 until StoreRecord gives it
    // bytes.
    return &*m_Items.insert(m_Items.begin() + static_cast<std::ptrdiff_t>(pos), SItem{id, -1, 0});
}

// Blocks are appended with increasing bases, so the last block's end is the end of the whole byte
// space. It is computed in 64 bits for the comparison with kByteSpaceLimit.
int64_t CHwRoot::ByteSpaceEnd() const {
    if (m_Blocks.empty()) return 0;
    return static_cast<int64_t>(m_Blocks.back().base) + m_Blocks.back().size;
}

void CHwRoot::AppendBlock(int32_t size) {
    SBlock block;
    block.base = static_cast<int32_t>(ByteSpaceEnd());
    block.size = size;
    block.data = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
    std::memset(block.data.get(), kFiller, static_cast<size_t>(size));
    m_Blocks.push_back(std::move(block));
}

int32_t CHwRoot::ChooseBlock(int32_t n) {
    // New runs go round the blocks, leaving room behind each run for its later records.
    int32_t count = static_cast<int32_t>(m_Blocks.size());
    // Every block except the current one is tried, starting with the one after it, and the first
    // with n free bytes wins.
    for (int32_t k = (m_Current + 1) % count; k != m_Current; k = (k + 1) % count) {
        if (m_Blocks[k].size - m_Blocks[k].used >= n) {
            m_Current = k;
            return k;
        }
    }
    int64_t size = kBlockSize;
    while (size < n) size *= 2;
    if (ByteSpaceEnd() + size > kByteSpaceLimit) return -1;
    AppendBlock(static_cast<int32_t>(size));
    // The new block's index is the old count, because it was appended last.
    m_Current = count;
    return count;
}

// Moves the offsets of items that start in the half-open range [from, to) by delta. It is used
// when bytes behind them move.
void CHwRoot::ShiftItems(int32_t from, int32_t to, int32_t delta) {
    for (SItem& item : m_Items)
        if (item.offset >= from && item.offset < to) item.offset += delta;
}

bool CHwRoot::GrowBlock(int32_t blockIndex, int32_t n) {
    SBlock& block = m_Blocks[static_cast<size_t>(blockIndex)];
    if (block.size - block.used >= n) return true;
    // Whole 1 KB steps, but at least an eighth of the block: a run that grows
    // record by record (a long script output) is copied a bounded number of
    // times, not once per kilobyte.
    int32_t growth = std::max((n / kBlockSize + 1) * kBlockSize, block.size / 8 / kBlockSize * kBlockSize);
    if (ByteSpaceEnd() + growth > kByteSpaceLimit) return false;
    auto data = std::make_unique<uint8_t[]>(static_cast<size_t>(block.size) + growth);
    std::memcpy(data.get(), block.data.get(), static_cast<size_t>(block.used));
    // The used bytes are copied and the rest of the larger buffer is refilled, so the area behind
    // used stays filler.
    std::memset(data.get() + block.used, kFiller, static_cast<size_t>(block.size + growth - block.used));
    block.data = std::move(data);
    int32_t oldEnd = block.base + block.size;
    block.size += growth;
    // Everything behind this block moves up in the logical byte space.
    ShiftItems(oldEnd, INT32_MAX, growth);
    // Bases must follow the sizes, or BlockOf and Address would map offsets of later blocks to the
    // wrong bytes.
    for (size_t k = static_cast<size_t>(blockIndex) + 1; k < m_Blocks.size(); ++k) m_Blocks[k].base += growth;
    return true;
}

// Scans all blocks starting at the last hit, so repeated reads in one block cost one comparison.
// Offsets outside every block give -1.
int32_t CHwRoot::BlockOf(int32_t offset) const {
    int32_t count = static_cast<int32_t>(m_Blocks.size());
    if (count == 0 || offset < 0) return -1;
    int32_t start = m_Cache < count ? m_Cache : 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t k = (start + i) % count;
        const SBlock& block = m_Blocks[k];
        if (offset >= block.base && offset - block.base < block.size) {
            m_Cache = k;
            return k;
        }
    }
    return -1;
}

const uint8_t* CHwRoot::Address(int32_t offset) const {
    int32_t k = BlockOf(offset);
    if (k < 0) return nullptr;
    return m_Blocks[k].data.get() + (offset - m_Blocks[k].base);
}

bool CHwRoot::StoreRecord(int32_t id, const uint8_t* bytes, int32_t n, bool replace) {
    // Any store changes m_StoreCount, which makes every FindRecord cache stale, including those of
    // other definitions.
    ++m_StoreCount;
    SItem* item = FindOrAddItem(id);
    if (item->offset == -1) {
        // This is the first record for the id. Its run starts at the chosen block's used end, and
        // nothing stands behind it yet.
        int32_t k = ChooseBlock(n);
        if (k < 0) return false;
        SBlock& block = m_Blocks[k];
        std::memcpy(block.data.get() + block.used, bytes, static_cast<size_t>(n));
        item->offset = block.base + block.used;
        item->length = n;
        block.lastItem = id;
        block.used += n;
        return true;
    }
    int32_t k = BlockOf(item->offset);
    if (k < 0) return false;
    // An append needs n more bytes. A replacement needs only the growth over the old run, and none
    // when the run shrinks.
    if (!GrowBlock(k, replace ? std::max(0, n - item->length) : n)) return false;
    // The grown block becomes current, so the next new run goes to another block and this run
    // keeps room to grow.
    m_Current = k;
    SBlock& block = m_Blocks[k];
    int32_t runStart = item->offset - block.base;
    int32_t runEnd = runStart + item->length;
    // Append: the new bytes go behind the run; replace: they take the run's place.
    int32_t at = replace ? runStart : runEnd;
    int32_t delta = replace ? n - item->length : n;
    // Shifts the bytes behind the run by delta, up for growth or down for a shorter replacement.
    // Example: a run at 100 with length 20, appended by 10, moves the tail from 120 to 130 and
    // writes the new bytes at 120. The same run replaced by 5 bytes moves the tail down to 105 and
    // writes at 100.
    std::memmove(block.data.get() + runEnd + delta, block.data.get() + runEnd, static_cast<size_t>(block.used - runEnd));
    // Only runs in the same block lie behind this one, so only their offsets move.
    ShiftItems(block.base + runEnd, block.base + block.used, delta);
    std::memcpy(block.data.get() + at, bytes, static_cast<size_t>(n));
    item->length += delta;
    block.used += delta;
    return true;
}

bool CHwRoot::GetRun(int32_t id, SRun* run) const {
    const SItem* item = FindItem(id);
    if (!item || item->offset == -1) return false;
    const uint8_t* data = Address(item->offset);
    if (!data) return false;
    run->data = data;
    run->length = item->length;
    return true;
}

bool CHwRoot::GetRun(const CHwBaseDefinition& definition, SRun* run) const {
    // The registry must hold this very object under the id. Otherwise the caller's definition is
    // not the current one, and the records may not be in its format.
    if (m_Definitions.FindDefinition(definition.GetId()) != &definition) return false;
    return GetRun(definition.GetId(), run);
}

bool CHwRoot::HasItemRecord(int32_t id) const { return FindItem(id) != nullptr; }

namespace {
// Uses the raw bytes of the level numbers, so two keys match only when the level count and every
// number are equal.
std::string IndexKey(const CHwIndex& index) {
    return std::string(reinterpret_cast<const char*>(index.Numbers()),
                       static_cast<size_t>(index.GetLevelCount()) * sizeof(int32_t));
}
}  // namespace

int32_t CHwRoot::FindRecord(const CHwBaseDefinition& definition, const CHwIndex& index) const {
    SRun run;
    const CEncoder* encoder = CEncoder::ForType(definition.VGetDataType());
    if (!encoder || !GetRun(definition, &run)) return -1;
    // Positions are byte offsets from the run's start. Because m_StoreCount starts at 1 and
    // builtAt at 0, a new entry is always built on first use.
    SRecordPositions& positions = m_RecordPositions[definition.GetId()];
    if (positions.builtAt != m_StoreCount) {
        positions.first.clear();
        const int32_t depth = definition.VGetIndexDepth();
        CHwIndex scratch(depth);
        int32_t pos = 0;
        WalkRun(run, *encoder, depth, [&](const uint8_t* record, int32_t size) {
            CEncoder::ReadIndex(record, size, depth, scratch);
            // emplace does not overwrite an existing key, so a later record with the same index
            // keeps the earlier position.
            positions.first.emplace(IndexKey(scratch), pos);  // the first record of an index wins
            pos += size;
            return true;
        });
        positions.builtAt = m_StoreCount;
    }
    auto it = positions.first.find(IndexKey(index));
    return it == positions.first.end() ? -1 : it->second;
}

// ---- adding --------------------------------------------------------------

void CHwRoot::RaiseToHighest(const CHwBaseDefinition& definition, const CHwIndex* parent, CHwIndex& child) const {
    // child holds parent's levels plus one last level, and that last level is the one being
    // raised.
    int32_t level = child.GetLevelCount();
    if (!definition.VIsDataItem()) {
        // A shell has no records of its own: its instances are those its members hold.
        if (const CHwDefinitionList* children = definition.VGetChildren())
            for (int32_t i = 0; i < children->GetCount(); ++i)
                if (const CHwBaseDefinition* c = children->GetAt(i); c && c->VGetIndexDepth() >= level)
                    RaiseToHighest(*c, parent, child);
        return;
    }
    SRun run;
    const CEncoder* encoder = CEncoder::ForType(definition.VGetDataType());
    if (!encoder || !GetRun(definition, &run)) return;
    int32_t depth = definition.VGetIndexDepth();
    CHwIndex scratch(depth);
    WalkRun(run, *encoder, depth, [&](const uint8_t* record, int32_t size) {
        CEncoder::ReadIndex(record, size, depth, scratch);
        // Example: parent (2) and child (2, -1), with records (2, 0), (2, 3) and (5, 7). Only the
        // first two qualify, and child becomes (2, 3).
        if (scratch.StartsWith(parent) && scratch.GetAt(level) > child.GetAt(level)) child.SetAt(level, scratch.GetAt(level));
        return true;
    });
}

std::unique_ptr<CHwIndex> CHwRoot::NextInstance(const CHwBaseDefinition& definition, const CHwIndex* parent) const {
    // The child copies parent and adds a level at -1, so the highest number found replaces it
    // before IncrementLast.
    auto child = std::make_unique<CHwIndex>(parent, true);
    RaiseToHighest(definition, parent, *child);
    child->IncrementLast();
    return child;
}

std::unique_ptr<CHwIndex> CHwRoot::NewInstance(int32_t id, const CHwIndex* parent) const {
    const CHwBaseDefinition* definition = m_Definitions.FindDefinition(id);
    if (!definition) return nullptr;
    int32_t levels = parent ? parent->GetLevelCount() : 0;
    // A new instance is allowed only one level below parent, so the definition's depth must be
    // exactly the parent's level count plus one.
    if (definition->VGetIndexDepth() != levels + 1) return nullptr;
    return NextInstance(*definition, parent);
}

void CHwRoot::AddDataFromBase(int32_t id, const CHwIndex* index, int32_t valueType, const CParameters& value) {
    const CHwBaseDefinition* definition = m_Definitions.FindDefinition(id);
    if (!definition) {
        LogDebug("%s: adding data to unknown definition: %ld", "CHwRoot::AddDataFromBase", static_cast<long>(id));
        return;
    }
    // Records of another format would be misread by the definition's decoder.
    if (!CEncoder::SameFormat(valueType, definition->VGetDataType())) {
        LogDebug("%s: value of type %d does not suit %ld of type %d", "CHwRoot::AddDataFromBase",
                 static_cast<int>(valueType), static_cast<long>(id), static_cast<int>(definition->VGetDataType()));
        return;
    }
    const CEncoder* encoder = CEncoder::ForType(valueType);
    // A null index counts as zero levels.
    int32_t levels = index ? index->GetLevelCount() : 0;
    int32_t depth = definition->VGetIndexDepth();
    uint8_t buffer[kEncodeBufferSize];
    int32_t n = 0;
    // At the definition's own depth, index names an existing instance and the record is stored
    // under it.
    if (depth == levels) {
        n = encoder->Encode(index, buffer, kEncodeBufferSize, value);
    } else if (depth == levels + 1) {
        // One level short: a new instance is added under index. For example, a depth-2 definition
        // given (4) whose highest record is (4, 3) stores under the next instance after it.
        std::unique_ptr<CHwIndex> next = NextInstance(*definition, index);
        n = encoder->Encode(next.get(), buffer, kEncodeBufferSize, value);
    } else {
        LogDebug("%s: incorrect index specified for %ld: must be %d or %d", "CHwRoot::AddDataFromBase",
                 static_cast<long>(id), static_cast<int>(levels), static_cast<int>(levels + 1));
        return;
    }
    // A zero encode length and a failed store both mean the record is dropped, and only a debug
    // line reports it.
    if (n == 0 || !StoreRecord(id, buffer, n, false))
        LogDebug("%s: no room to store a value for %ld", "CHwRoot::AddDataFromBase", static_cast<long>(id));
}

void CHwRoot::AddInt(int32_t id, const CHwIndex* index, int64_t value) {
    if (const CHwBaseDefinition* d = m_Definitions.FindDefinition(id))
        LogDebug("%s: %s (%ld) = %lld", "CHwRoot::AddInt", d->VGetName().c_str(), static_cast<long>(id),
                 static_cast<long long>(value));
    CParameters p;
    p.SetInt(value);
    AddDataFromBase(id, index, CParameters::kInt, p);
}

void CHwRoot::AddDate(int32_t id, const CHwIndex* index, int64_t ms) {
    const CHwBaseDefinition* d = m_Definitions.FindDefinition(id);
    // The date text is built only at debug log level, so formatting is skipped otherwise.
    if (d && GetLogLevel() >= kScanLogDebug)
        LogDebug("%s: %s (%ld) = %s", "CHwRoot::AddDate", d->VGetName().c_str(), static_cast<long>(id),
                 DebugDate(ms).c_str());
    CParameters p;
    p.SetDate(ms);
    AddDataFromBase(id, index, CParameters::kDate, p);
}

void CHwRoot::AddFloat(int32_t id, const CHwIndex* index, double value) {
    if (const CHwBaseDefinition* d = m_Definitions.FindDefinition(id))
        LogDebug("%s: %s (%ld) = %f", "CHwRoot::AddFloat", d->VGetName().c_str(), static_cast<long>(id), value);
    CParameters p;
    p.SetFloat(value);
    AddDataFromBase(id, index, CParameters::kFloat, p);
}

void CHwRoot::AddString(int32_t id, const CHwIndex* index, const std::string& text) {
    if (const CHwBaseDefinition* d = m_Definitions.FindDefinition(id))
        LogDebug("%s: %s (%ld) = %s", "CHwRoot::AddString", d->VGetName().c_str(), static_cast<long>(id),
                 text.c_str());
    CParameters p;
    // Strings are cut to at most kMaxStringLength bytes on whole UTF-8 characters before encoding.
    p.SetString(CutText(text, kMaxStringLength));
    AddDataFromBase(id, index, CParameters::kString, p);
}

void CHwRoot::AddEnum(int32_t id, const CHwIndex* index, int32_t value) {
    const CHwBaseDefinition* d = m_Definitions.FindDefinition(id);
    if (!d) return;
    LogDebug("%s: %s (%ld) = %d", "CHwRoot::AddEnum", d->VGetName().c_str(), static_cast<long>(id),
             static_cast<int>(value));
    int32_t type = d->VGetDataType();
    if (type != CParameters::kEnum && type != CParameters::kEnumTextId) {
        LogDebug("%s: Error: unexpected enum type: %d", "CHwRoot::AddEnum", static_cast<int>(type));
        return;
    }
    CParameters p;
    p.SetInt(value);
    // The definition's own enum type is passed, not a fixed one, so the format check in
    // AddDataFromBase matches it.
    AddDataFromBase(id, index, type, p);
}

void CHwRoot::AddBitmap(int32_t id, const CHwIndex* index, int64_t bits) {
    if (const CHwBaseDefinition* d = m_Definitions.FindDefinition(id))
        LogDebug("%s: %s (%ld) = %lld", "CHwRoot::AddBitmap", d->VGetName().c_str(), static_cast<long>(id),
                 static_cast<long long>(bits));
    CParameters p;
    p.SetInt(bits);
    AddDataFromBase(id, index, CParameters::kBitmap, p);
}

bool CHwRoot::SetString(int32_t id, const CHwIndex* index, const std::string& text) {
    LogDebug("%s: lId: %ld, strData: %s", "CHwRoot::SetString", static_cast<long>(id), text.c_str());
    const CHwBaseDefinition* d = m_Definitions.FindDefinition(id);
    if (!d || !d->VIsDataItem()) return false;
    // Only data items accept a string. The definition decides how to store it and may call back
    // into this store, for example through ReplaceString.
    return d->VSetString(*this, index, text);
}

bool CHwRoot::ReplaceString(const CHwBaseDefinition& definition, const std::string& text) {
    CParameters p;
    p.SetString(CutText(text, kMaxStringLength));
    uint8_t buffer[kEncodeBufferSize];
    // The record is encoded with no index and replaces the definition's whole run, so the run then
    // holds just this one record.
    int32_t n = CEncoder::ForType(CParameters::kString)->Encode(nullptr, buffer, kEncodeBufferSize, p);
    return n > 0 && StoreRecord(definition.GetId(), buffer, n, true);
}

bool CHwRoot::AddFromString(int32_t id, const CHwIndex* index, const std::string& text) {
    const CHwBaseDefinition* d = m_Definitions.FindDefinition(id);
    if (!d) return false;
    CParameters p;
    if (!d->VNativeDataFromString(text, p)) return false;
    // The text is parsed by the definition into p, then routed by data type. Hex values are stored
    // as ints and date-times as dates. Any other type gives false. A true result means the value
    // was routed, not that it was stored.
    switch (d->VGetDataType()) {
    case CParameters::kString: AddString(id, index, p.ToString()); return true;
    case CParameters::kHex:
    case CParameters::kInt: AddInt(id, index, p.GetInt64()); return true;
    case CParameters::kFloat: AddFloat(id, index, p.GetFloat()); return true;
    case CParameters::kDate:
    case CParameters::kDateTime: AddDate(id, index, p.GetDate()); return true;
    case CParameters::kEnum:
    case CParameters::kEnumTextId: AddEnum(id, index, p.GetEnum()); return true;
    case CParameters::kBitmap: AddBitmap(id, index, p.GetBitmap()); return true;
    default: return false;
    }
}

std::string CHwRoot::CutText(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t cut = limit;
    auto isContinuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    // text is longer than limit here, so text[cut] exists. A continuation byte there means the cut
    // falls inside a multi-byte sequence.
    if (cut > 0 && isContinuation(cut)) {
        // Find the lead byte of the sequence the cut falls into.
        size_t start = cut;
        while (start > 0 && cut - start < 3 && isContinuation(start)) --start;
        unsigned char lead = static_cast<unsigned char>(text[start]);
        size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        // Example: the bytes 'a', 0xC3, 0xA9 with limit 2 give cut 2 on a continuation byte. The
        // lead byte is at 1 and starts a 2-byte sequence ending at 3, which is past 2, so the cut
        // moves to 1 and the result is "a".
        if (length && start + length > cut) cut = start;
    }
    return text.substr(0, cut);
}

// ---- reading -------------------------------------------------------------

bool CHwRoot::ReadDataItem(const CHwBaseDefinition& definition, const CHwIndex* index, CParameters& p) const {
    SRun run;
    if (!GetRun(definition, &run)) return false;
    p.SetType(definition.VGetDataType());
    const CEncoder* encoder = CEncoder::ForType(p.GetType());
    if (!encoder) return false;
    int32_t depth = definition.VGetIndexDepth();
    // A null or empty index means the first record of the run is read, whatever its index.
    bool wantFirst = !index || index->GetLevelCount() == 0;
    CHwIndex scratch(depth);
    bool found = false;
    WalkRun(run, *encoder, depth, [&](const uint8_t* record, int32_t size) {
        int32_t head = CEncoder::ReadIndex(record, size, depth, scratch);
        if (!wantFirst && scratch != *index) return true;
        // The walk stops at the first matching record whether or not decoding succeeds. A later
        // record with the same index is never read.
        found = encoder->DecodeValue(record + head, size - head, record[0] & 0x0F, p);
        return false;
    });
    if (found) definition.VResolveText(p);
    return found;
}

bool CHwRoot::GetValue(const CHwBaseDefinition* definition, const CHwIndex* index, CParameters& p) const {
    if (!definition) return false;
    // Data items are read from their own run. Other kinds compute their value themselves and may
    // read their components back through this store.
    if (definition->VIsDataItem()) return ReadDataItem(*definition, index, p);
    return definition->VGetValue(*this, index, p);
}

bool CHwRoot::GetValue(int32_t id, const CHwIndex* index, CParameters& p) const {
    return GetValue(m_Definitions.FindDefinition(id), index, p);
}

std::string CHwRoot::GetValueText(const CHwBaseDefinition* definition, const CHwIndex* index) const {
    // The value's type is replaced by the definition's type while reading, and ToString then
    // converts that value to text. A failed read gives an empty string.
    CParameters p(CParameters::kString);
    if (!GetValue(definition, index, p)) return std::string();
    return p.ToString();
}

std::string CHwRoot::GetValueText(int32_t id, const CHwIndex* index) const {
    return GetValueText(m_Definitions.FindDefinition(id), index);
}

bool CHwRoot::HasData(int32_t id) const {
    const CHwBaseDefinition* d = m_Definitions.FindDefinition(id);
    if (!d) return false;
    // A data item has data once it has an item record. Other kinds decide for themselves.
    if (d->VIsDataItem()) return HasItemRecord(id);
    return d->VHasData(this);
}

// Counts records, not distinct indexes, so records sharing an index are each counted.
int32_t CHwRoot::CountRecords(const CHwBaseDefinition& definition) const {
    SRun run;
    const CEncoder* encoder = CEncoder::ForType(definition.VGetDataType());
    if (!encoder || !GetRun(definition, &run)) return 0;
    int32_t count = 0;
    WalkRun(run, *encoder, definition.VGetIndexDepth(), [&](const uint8_t*, int32_t) {
        ++count;
        return true;
    });
    return count;
}

int32_t CHwRoot::GetInstanceCount(int32_t id) const {
    const CHwBaseDefinition* d = m_Definitions.FindDefinition(id);
    if (!d) return 0;
    if (d->VIsDataItem()) return CountRecords(*d);
    return d->VGetInstanceCount(*this);
}

int32_t CHwRoot::GetMaxIndex(const CHwBaseDefinition& definition, const CHwIndex* parent) const {
    SRun run;
    const CEncoder* encoder = CEncoder::ForType(definition.VGetDataType());
    if (!encoder || !GetRun(definition, &run)) return -1;
    int32_t depth = definition.VGetIndexDepth();
    CHwIndex maximum(depth);
    CHwIndex scratch(depth);
    bool any = false;
    WalkRun(run, *encoder, depth, [&](const uint8_t* record, int32_t size) {
        any = true;
        CEncoder::ReadIndex(record, size, depth, scratch);
        if (scratch.StartsWith(parent)) scratch.UpdateMax(maximum);
        return true;
    });
    // A missing or empty run gives -1. When records exist but none is under parent, maximum keeps
    // its initial numbers, so the level read from it gives 0.
    if (!any) return -1;
    int32_t level = (parent ? parent->GetLevelCount() : 0) + 1;
    // The answer is the number at the level just below parent, or 0 when the definition is not
    // that deep.
    return level <= maximum.GetLevelCount() ? maximum.GetAt(level) : 0;
}

// Counts used bytes only. The filler space that blocks hold for growth is left out.
int32_t CHwRoot::GetMemoryUsage() const {
    int64_t used = 0;
    for (const SBlock& block : m_Blocks) used += block.used;
    return static_cast<int32_t>(used);
}

void CHwRoot::MarkDefinitionsInUse(bool inUse) {
    // Repeated calls with the same flag do nothing, so each counter is raised at most once per
    // mark.
    if (inUse == m_InUse) return;
    if (inUse) {
        const CHwDefinitionList& all = m_Definitions.GetAll();
        for (int32_t i = 0; i < all.GetCount(); ++i) {
            CHwBaseDefinition* d = all.GetAt(i);
            // Only definitions that hold data in this store are counted and remembered.
            if (!d->VHasData(this)) continue;
            d->AddUse(1);
            m_Marked.push_back(d);
        }
    } else {
        // Lower exactly the counters this store raised, whatever was added since.
        for (CHwBaseDefinition* d : m_Marked) d->AddUse(-1);
        m_Marked.clear();
    }
    m_InUse = inUse;
}
