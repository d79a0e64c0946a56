# Converter, sources and stream handle raw memory, outside files and threads: they also run
# under the sanitizers (the torchaudio reference stays in the normal build).
set(AREA_SANITIZE address thread)
set(AREA_SANITIZE_FILTER "-*Torchaudio*")
