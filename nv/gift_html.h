// The text of a GIFT piece written in HTML (what learning platforms export): tags
// dropped, entities decoded, <br> and the block elements (paragraphs, list items,
// headings, table rows...) as line breaks, other white space as in a browser (runs of
// it one blank, none at the start or end of a line; <pre> kept as written). Uses
// libxml2's HTML parser, which recovers from broken markup as browsers do.
#pragma once
#include <string>
#include <string_view>

std::u32string gift_html_to_text(std::u32string_view html);
