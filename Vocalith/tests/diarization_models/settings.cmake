# Model loading, segmentation, embeddings, PLDA and the manager, on scripted stand-in models. The
# PLDA parameters are outside data and the manager runs two workers: AddressSanitizer and
# ThreadSanitizer too (the espeak-ng end-to-end test only in the normal build).
set(AREA_DEPS vocalith_testkit vocalith_testkit_diarization)
set(AREA_SANITIZE address thread)
set(AREA_SANITIZE_FILTER "-*EndToEnd*")
