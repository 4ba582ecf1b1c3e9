// libxml2's HTML parser, loaded when the first help page is laid out rather
// than linked: a run that shows no help page never maps it nor what it
// pulls in (ICU with its data, lzma, zlib), which was most of the loading a
// headless start waited for.
//
// The entries have libxml2's own types and meanings; the table is filled
// whole or not at all.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace gestor {

struct XmlLibrary {
  decltype(&::htmlNewParserCtxt) newParserCtxt;
  decltype(&::htmlCtxtReadMemory) ctxtReadMemory;
  decltype(&::htmlFreeParserCtxt) freeParserCtxt;
  decltype(&::xmlFreeDoc) freeDoc;
  decltype(&::xmlGetProp) getProp;
  decltype(&::xmlNodeGetContent) nodeGetContent;
  decltype(&::xmlStrcasecmp) strcasecmp;
  xmlFreeFunc* free;   // the library's deallocator variable (xmlFree)
};

// The library's table, loaded by the first call; null when it cannot be
// loaded or lacks an entry, with *why saying which.
// REQUIRES: why != nullptr.
const XmlLibrary* XmlLoad(const char** why);

}  // namespace gestor
