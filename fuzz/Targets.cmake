# The fuzz targets: each is fuzz/<Entry>.cpp plus only the project sources its parser needs.
# Read by fuzz/CMakeLists.txt (the clang build) and tests/fuzz (the bounded CTest runs); each
# defines varnel_fuzz_target(<name> <entry> <sources…> [PACKAGES <pkg-config modules…>]) for
# itself.
varnel_fuzz_target(stream_probe FuzzStreamProbe.cpp
  src/mediatools/StreamProbeParse.cpp src/mediatools/MediaStreams.cpp)
varnel_fuzz_target(appcast FuzzAppcast.cpp
  src/shell/Appcast.cpp)
varnel_fuzz_target(single_instance_message FuzzSingleInstanceMessage.cpp
  src/shell/SingleInstanceMessage.cpp)
varnel_fuzz_target(legal_acceptance_records FuzzLegalAcceptanceRecords.cpp
  src/shell/LegalAcceptanceRecord.cpp)
varnel_fuzz_target(bookmarks FuzzBookmarks.cpp
  src/playback/BookmarkStore.cpp src/playback/BookmarkLedger.cpp src/platform/ReferenceDate.cpp
  src/platform/AtomicFile.cpp src/platform/AppPaths.cpp)
varnel_fuzz_target(play_history FuzzPlayHistory.cpp
  src/playback/PlayHistoryCodec.cpp src/platform/ReferenceDate.cpp)
varnel_fuzz_target(subrip FuzzSubRip.cpp
  src/video/SubtitleCue.cpp)
varnel_fuzz_target(opensubtitles_responses FuzzOpenSubtitlesResponses.cpp
  src/subtitles/OpenSubtitlesResponses.cpp)
varnel_fuzz_target(http_request FuzzHttpRequest.cpp
  src/server/HTTPRequest.cpp src/server/HTTPResponse.cpp src/server/ServedPaths.cpp src/library/AudioDecodeTier.cpp)
varnel_fuzz_target(station_lists FuzzStationLists.cpp
  src/collections/RadioStation.cpp)
varnel_fuzz_target(playlists FuzzPlaylists.cpp
  src/collections/PlaylistStore.cpp src/collections/Playlist.cpp src/platform/ReferenceDate.cpp
  src/platform/AtomicFile.cpp src/platform/AppPaths.cpp)
varnel_fuzz_target(movie_references FuzzMovieReferences.cpp
  src/platform/media/MovieReferences.cpp src/platform/media/CompressedMovieHeader.cpp PACKAGES zlib)
varnel_fuzz_target(movie_index FuzzMovieIndex.cpp
  src/mediatools/MovieIndex.cpp src/platform/media/MovieReferences.cpp src/platform/media/CompressedMovieHeader.cpp
  PACKAGES zlib)
varnel_fuzz_target(compressed_movie_header FuzzCompressedMovieHeader.cpp
  src/platform/media/MovieReferences.cpp src/platform/media/CompressedMovieHeader.cpp PACKAGES zlib)
