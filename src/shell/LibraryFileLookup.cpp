/*
 * Answers path lookups for opened files by asking the library model.
 */
#include "shell/LibraryFileLookup.h"

#include "library/LibraryModel.h"

namespace varnel {

std::optional<Track> LibraryFileLookup::trackAtPath(const QString& path) const
{
    return m_library.track(path);
}

} // namespace varnel
