# Records come from disk: their parsing also runs under AddressSanitizer.
set(AREA_SANITIZE address)
