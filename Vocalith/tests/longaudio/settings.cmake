set(AREA_DEPS vocalith_testkit_asr)
# Windows decode on a pool of recognizers sharing one model set: check the pool under ThreadSanitizer.
set(AREA_SANITIZE thread)
set(AREA_SANITIZE_FILTER "*Pool*:*Parallel*")
set(AREA_ENVIRONMENT "OPENBLAS_NUM_THREADS=1")
