// Lookup in the table of embedded PNG resources of the binary this kit is linked into.
#include "Lice.h"

// Defined by the source that sonorel_embed_pngs generates for a binary. Weak, so a binary
// without resources still links and simply finds none.
extern "C" {
extern const LICE_Resource lice_embedded_resources[] __attribute__((weak));
extern const int lice_embedded_resource_count __attribute__((weak));
}

const LICE_Resource* LICE_ListResources(int* count) {
  const bool present = &lice_embedded_resource_count != nullptr && lice_embedded_resources;
  if (count) *count = present ? lice_embedded_resource_count : 0;
  return present ? lice_embedded_resources : nullptr;
}

const LICE_Resource* LICE_FindResource(int resource_id) {
  int count = 0;
  const LICE_Resource* table = LICE_ListResources(&count);
  for (int i = 0; i < count; i++)
    if (table[i].id == resource_id) return &table[i];
  return nullptr;
}
