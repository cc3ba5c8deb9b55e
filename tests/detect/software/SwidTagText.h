// The frame of a software identification tag, for tests that write tags.
#pragma once

inline constexpr char kSwidTagHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<swid:software_identification_tag xmlns:swid=\"http://standards.iso.org/iso/19770/-2/2009/schema.xsd\"\n"
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    " xsi:schemaLocation=\"http://standards.iso.org/iso/19770/-2/2009/schema.xsd software_identification_tag.xsd\">\n";
inline constexpr char kSwidTagTail[] = "</swid:software_identification_tag>\n";
