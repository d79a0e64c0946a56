# One window end to end on TorchScript stand-ins of the four Parakeet models (libtorch: own binary).
set(AREA_DEPS platform_ml_torch vocalith_testkit_asr)
set(AREA_LABELS torch)
