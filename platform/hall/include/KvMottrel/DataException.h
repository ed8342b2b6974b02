#pragma once
// Errors of the database layer: every failure of opening, preparing, binding,
// running or committing is a DataException carrying the database's own text.

#include "KvCorvane/Exception.h"

namespace KvMottrel {

KV_DECLARE_EXCEPTION(, DataException, KvCorvane::IOException);
// A result target was given more rows than it can hold.
KV_DECLARE_EXCEPTION(, ExtractException, DataException);

}  // namespace KvMottrel
