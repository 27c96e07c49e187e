#include "nv/gift_html.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

#include "nv/gift_reader.h"

namespace {

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// UTF-8 from libxml2 (always valid) as code points.
void append_utf8_text(std::u32string& out, const unsigned char* s, bool pre) {
    while (*s != 0) {
        unsigned char b = *s;
        char32_t c;
        int n;
        if (b < 0x80) { c = b; n = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
        else { c = b & 0x07; n = 4; }
        int k = 1;
        for (; k < n && s[k] != 0; ++k) c = (c << 6) | (s[k] & 0x3F);
        s += k;
        if (c == 0xA0) c = ' ';   // a no-break space is a blank of the text
        if (!pre && is_space(c)) c = ' ';
        out += c;
    }
}

bool is_block(const char* name) {
    static const char* const BLOCKS[] = {
        "p", "div", "li", "ul", "ol", "dl", "dt", "dd", "h1", "h2", "h3", "h4", "h5", "h6",
        "table", "tr", "thead", "tbody", "tfoot", "caption", "blockquote", "pre", "hr",
        "section", "article", "header", "footer", "nav", "aside", "address", "figure",
        "figcaption", "form", "fieldset", "center", "main", "details", "summary"};
    for (const char* b : BLOCKS)
        if (std::strcmp(name, b) == 0) return true;
    return false;
}

// '\n' marks a line break, '\v' a forced one (<br>: two in a row make an empty line).
void walk(const xmlNode* node, std::u32string& out, bool pre) {
    for (const xmlNode* n = node; n != nullptr; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content != nullptr) append_utf8_text(out, n->content, pre);
            continue;
        }
        if (n->type != XML_ELEMENT_NODE) continue;
        const char* name = reinterpret_cast<const char*>(n->name);
        if (std::strcmp(name, "script") == 0 || std::strcmp(name, "style") == 0 ||
            std::strcmp(name, "head") == 0 || std::strcmp(name, "title") == 0)
            continue;
        if (std::strcmp(name, "br") == 0) {
            out += U'\v';
            continue;
        }
        const bool block = is_block(name);
        if (block) out += U'\n';
        walk(n->children, out, pre || std::strcmp(name, "pre") == 0);
        if (block) out += U'\n';
        if (std::strcmp(name, "td") == 0 || std::strcmp(name, "th") == 0) out += U' ';
    }
}

}  // namespace

std::u32string gift_html_to_text(std::u32string_view html) {
    const std::string bytes = gift_utf8(html);
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) return std::u32string();
    // A fragment of the body: the parser adds the html and body elements around it.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        htmlReadMemory(bytes.data(), int(bytes.size()), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                           HTML_PARSE_NONET),
        xmlFreeDoc);
    if (!doc) return std::u32string(html);
    std::u32string raw;
    walk(xmlDocGetRootElement(doc.get()), raw, false);

    // Lines: blanks at their ends removed; block breaks never make an empty line, each
    // <br> ends one.
    std::u32string out;
    std::u32string line;
    bool any = false;   // a line was written (an empty one at the start is dropped)
    auto end_line = [&](bool forced) {
        size_t a = 0, b = line.size();
        while (a < b && line[a] == ' ') ++a;
        while (b > a && line[b - 1] == ' ') --b;
        std::u32string text = line.substr(a, b - a);
        line.clear();
        if (text.empty() && (!forced || !any)) return;
        if (any) out += U'\n';
        out += text;
        any = true;
    };
    for (char32_t c : raw) {
        if (c == '\n') end_line(false);
        else if (c == '\v') end_line(true);
        else {
            if (c == ' ' && !line.empty() && line.back() == ' ') continue;
            line += c;
        }
    }
    end_line(false);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}
