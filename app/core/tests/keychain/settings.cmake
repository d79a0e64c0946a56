# Runs against a private Secret Service that the tests start themselves.
set(AREA_DEPS platform_secrets_testing)
set(AREA_LABELS daemon)
