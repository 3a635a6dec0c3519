# The fuzz targets, for the libFuzzer executables (fuzz/) and the regression
# replay (tests/reliability/). korvid_fuzz_targets(cmd) calls
# cmd(name ENTRY function SOURCES <files in fuzz/> LIBS <libraries>) for each.
macro(korvid_fuzz_targets command)
  cmake_language(CALL ${command} preview_extract ENTRY FuzzPreviewExtract
    SOURCES PreviewExtractFuzz.cpp ScratchFolder.cpp LIBS korvid_preview_extract ciff_heap)
  cmake_language(CALL ${command} packed_dib ENTRY FuzzPackedDib
    SOURCES PackedDibFuzz.cpp LIBS imagecore)
  cmake_language(CALL ${command} ciff_properties ENTRY FuzzCiffProperties
    SOURCES CiffPropertiesFuzz.cpp LIBS pssdk ciff_heap crwraw crwprocess)
  cmake_language(CALL ${command} raw_canon_compressed ENTRY FuzzRawCanonCompressed
    SOURCES RawDecodeFuzz.cpp LIBS crwraw crwfixtures)
  cmake_language(CALL ${command} raw_canon_lowbits ENTRY FuzzRawCanonLowBits
    SOURCES RawDecodeFuzz.cpp LIBS crwraw crwfixtures)
  cmake_language(CALL ${command} raw_packed10 ENTRY FuzzRawPacked10
    SOURCES RawDecodeFuzz.cpp LIBS crwraw crwfixtures)
  cmake_language(CALL ${command} info_cache_reader ENTRY FuzzInfoCacheReader
    SOURCES InfoCacheReaderFuzz.cpp LIBS util_portable)
  cmake_language(CALL ${command} std_decode ENTRY FuzzStdDecode
    SOURCES StdDecodeFuzz.cpp LIBS stdcodec stb_reference)
  cmake_language(CALL ${command} core_output ENTRY FuzzCoreOutput
    SOURCES CoreOutputFuzz.cpp ../core/RationalSearch.cpp ../core/ShootingDate.cpp
    LIBS imagecore)
  cmake_language(CALL ${command} sdk_open ENTRY FuzzSdkOpen
    SOURCES SdkOpenFuzz.cpp ScratchFolder.cpp LIBS pssdk ciff_heap crwraw crwprocess)
endmacro()

