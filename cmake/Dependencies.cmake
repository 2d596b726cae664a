find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Threads REQUIRED)
find_package(simdjson REQUIRED)
find_package(BoringSSL REQUIRED)
