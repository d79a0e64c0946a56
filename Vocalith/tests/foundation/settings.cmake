# Text decoding and the progress stream's threads also run under the sanitizers.
set(AREA_SANITIZE address thread)
