# Spectra by our transform beside the single-precision complex FFT of libfftw3 on the same input.
find_library(TLV_BENCH_FFTW3F_LIB fftw3f REQUIRED)
tlv_add_bench(fft_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio/FFTBench.cpp ${CMAKE_CURRENT_LIST_DIR}/CountingAllocator.cpp
  LIBS ${TLV_BENCH_FFTW3F_LIB})
