#pragma once

#include "shell/OpenedFileServices.h"

namespace varnel {

class LibraryModel;

// Opened files looked up in the library model's tracks. Main thread; the model must outlive it.
class LibraryFileLookup final : public OpenedFileLibrary {
public:
    explicit LibraryFileLookup(const LibraryModel& library) : m_library(library) {}
    std::optional<Track> trackAtPath(const QString& path) const override;

private:
    const LibraryModel& m_library;
};

} // namespace varnel
