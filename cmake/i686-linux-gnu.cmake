# A cross build for 32-bit x86 (i686) with Debian's cross compiler and the i386
# libraries of a multiarch system (dpkg --add-architecture i386). An x86-64
# kernel runs the programs itself, the tests too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
# pkg-config looks among the target's libraries only; CMake finds them (and
# GTest) in the multiarch folders by itself.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
