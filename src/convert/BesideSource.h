#pragma once

#include <QString>

namespace varnel {

// Where a conversion of `source` goes by default: "<folder>/<stem> (<word>).<extension>" beside
// it ("Trip.mov", "joined", "mp4" → "Trip (joined).mp4"); only the last suffix leaves the stem.
QString besideSource(const QString& source, const QString& word, const QString& extension);

} // namespace varnel
