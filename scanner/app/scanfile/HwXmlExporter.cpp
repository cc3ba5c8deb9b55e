/*
 * Writes the hardware data store as nested XML through the writer. Export opens the hardwaredata
 * element and passes each top-level definition to ExportDefinition, which reads that definition's
 * values under its parent's index and, through ExportChildren, recurses with each value's own
 * index, so child values are read inside the instance they belong to. Options choose whether all
 * definitions are enumerated, whether elements are named by kind or by definition, and whether
 * symname attributes appear.
 */
#include "app/scanfile/HwXmlExporter.h"

#include <cinttypes>
#include <cstdio>

#include "core/BasicXmlWriter.h"
#include "core/HwBaseDefinition.h"
#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/HwShell.h"
#include "core/HwTreeEnumerator.h"
#include "core/Parameters.h"

CHwXmlExporter::CHwXmlExporter(CBasicXmlWriter& writer, const CXmlExportOption& options)
    : m_Writer(writer), m_Options(options) {}

bool CHwXmlExporter::Stopped() {
    // The check latches: once it returns true it is not asked again, and every loop ends at its
    // next test.
    if (!m_Stopped && m_StopCheck) m_Stopped = m_StopCheck();
    return m_Stopped;
}

const char* CHwXmlExporter::GetElementKind(const CHwBaseDefinition& definition) {
    return dynamic_cast<const CHwShell*>(&definition) ? "shell" : "attrib";
}

void CHwXmlExporter::Export(const CHwRoot& store) {
    m_Writer.StartElement("hardwaredata");
    CHwTreeEnumerator top(m_Options.IsSet(kAllDefinitions), false, nullptr, store.Definitions());
    CHwIndex parent;
    for (bool more = top.First(); more && !Stopped(); more = top.Next()) ExportDefinition(store, top, &parent, 0);
    m_Writer.CloseElement();
}

void CHwXmlExporter::ExportDefinition(const CHwRoot& store, CHwDefinitionsEnumerator& definitions,
                                      const CHwIndex* parent, int32_t parentDepth) {
    const CHwBaseDefinition* definition = definitions.GetCurrent();
    if (!definition) return;
    CHwItemEnumerator values(store, definition->GetId(), parent);
    // No value under this parent: the definition writes nothing.
    if (!values.First()) return;

    const bool byKind = m_Options.IsSet(kNamedByKind);
    const std::string kind = GetElementKind(*definition);
    const std::string name = byKind ? kind : definition->VGetName();
    const bool isShell = kind == "shell";
    // More index levels than the parent means each value is its own instance, e.g. a definition of
    // depth 1 under a top level of depth 0 gets one "_value" element per value.
    const bool repeats = definition->VGetIndexDepth() > parentDepth;
    bool open = false;
    do {
        CParameters value;
        std::unique_ptr<CHwIndex> index = values.GetCurrentIndex(value);
        const bool present = index && value.GetType() != CParameters::kNone;
        // The definition element opens lazily at the first present value, or at once for a shell,
        // so a data item whose values are all empty writes nothing.
        if (!open && (isShell || present)) {
            m_Writer.StartElement(name);
            if (byKind) {
                m_Writer.AddAttribute("symname", definition->VGetName());
            } else {
                m_Writer.AddAttribute("type", kind);
                if (m_Options.IsSet(kSymName)) m_Writer.AddAttribute("symname", definition->VGetName());
            }
            open = true;
        }
        // A data item with an index level of its own and an empty first
        // value gets no instance element outside its definition element.
        const bool instance = repeats && open;
        if (instance) {
            m_Writer.StartElement(name + "_value");
            if (!byKind) m_Writer.AddAttribute("type", "shell_value");
        }
        if (present) {
            char number[32];
            const int32_t type = value.GetType();
            // Enumerated and bitmap values also carry their number in a value attribute, beside
            // the text form.
            if (type == CParameters::kEnum || type == CParameters::kEnumTextId) {
                snprintf(number, sizeof number, "%ld", static_cast<long>(value.GetEnum()));
                m_Writer.AddAttribute("value", std::string(number));
            } else if (type == CParameters::kBitmap) {
                snprintf(number, sizeof number, "%" PRId64, value.GetBitmap());
                m_Writer.AddAttribute("value", std::string(number));
            }
            m_Writer.AddText(value.ToString());
        }
        // Children are read under this value's index, inside its instance element.
        if (index && definitions.HasChildren())
            ExportChildren(store, definitions.CreateChildEnumerator(), index.get(), *definition);
        if (instance) m_Writer.CloseElement();
    } while (!Stopped() && values.Next());
    if (open) m_Writer.CloseElement();
}

void CHwXmlExporter::ExportChildren(const CHwRoot& store, std::unique_ptr<CHwDefinitionsEnumerator> children,
                                    const CHwIndex* index, const CHwBaseDefinition& parent) {
    if (!children) return;
    for (bool more = children->First(); more && !Stopped(); more = children->Next())
        ExportDefinition(store, *children, index, parent.VGetIndexDepth());
}
