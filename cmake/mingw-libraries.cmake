# What velmap-serve.exe and velmap-mkmap.exe take from Debian for the Windows cross build.
# Boost.Asio and Beast and nlohmann/json are headers only: Debian's own, made visible to the cross
# compiler through a folder that holds them alone, since the rest of /usr/include is Linux's.
# libqrencode and libsquish are compiled code: static MinGW builds of Debian's source in the
# cache of scripts/mingw-libs.sh.

# A prefix in CMAKE_PREFIX_PATH (the variable or the environment's) that holds include/boost
# comes before /usr: a Boost unpacked apart from the system's, as for the native build's
# find_package.
set(velmap_header_prefixes ${CMAKE_PREFIX_PATH})
if(DEFINED ENV{CMAKE_PREFIX_PATH})
  string(REPLACE ":" ";" env_prefixes "$ENV{CMAKE_PREFIX_PATH}")
  list(APPEND velmap_header_prefixes ${env_prefixes})
endif()
list(APPEND velmap_header_prefixes /usr)
set(velmap_debian_headers ${PROJECT_BINARY_DIR}/debian-headers)
file(MAKE_DIRECTORY ${velmap_debian_headers})
foreach(dir boost nlohmann)
  set(source)
  foreach(prefix ${velmap_header_prefixes})
    if(IS_DIRECTORY ${prefix}/include/${dir})
      set(source ${prefix}/include/${dir})
      break()
    endif()
  endforeach()
  if(NOT source)
    message(FATAL_ERROR "/usr/include/${dir} is missing: install scripts/packages/base.txt")
  endif()
  set(velmap_${dir}_headers ${source})
  file(CREATE_LINK ${source} ${velmap_debian_headers}/${dir} SYMBOLIC)
endforeach()

# find_package(Boost) and find_package(nlohmann_json) in the folders take these as found.
file(STRINGS ${velmap_boost_headers}/version.hpp boost_version_line REGEX "^#define BOOST_VERSION ")
string(REGEX REPLACE ".* ([0-9]+)$" "\\1" boost_number "${boost_version_line}")
math(EXPR boost_major "${boost_number} / 100000")
math(EXPR boost_minor "${boost_number} / 100 % 1000")
math(EXPR boost_patch "${boost_number} % 100")
file(GLOB_RECURSE json_headers ${velmap_nlohmann_headers}/*.hpp)
set(json_numbers)
foreach(part MAJOR MINOR PATCH)
  foreach(header ${json_headers})
    file(STRINGS ${header} line REGEX "^#define NLOHMANN_JSON_VERSION_${part} +[0-9]+")
    if(line)
      string(REGEX REPLACE "^#define NLOHMANN_JSON_VERSION_${part} +([0-9]+).*" "\\1" number "${line}")
      list(APPEND json_numbers ${number})
      break()
    endif()
  endforeach()
endforeach()
list(JOIN json_numbers "." json_version)

function(velmap_found_package name version target body)
  string(TOLOWER ${name} lower)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config.cmake
       "if(NOT TARGET ${target})\n  add_library(${target} INTERFACE IMPORTED)\n${body}endif()\n")
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config-version.cmake
       "set(PACKAGE_VERSION ${version})\n"
       "if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
       "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
       "else()\n  set(PACKAGE_VERSION_COMPATIBLE TRUE)\nendif()\n")
endfunction()

# Asio on Windows sits on Winsock; Windows 7's API is the oldest it need care about.
velmap_found_package(Boost ${boost_major}.${boost_minor}.${boost_patch} Boost::boost
  "  set_target_properties(Boost::boost PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${velmap_debian_headers}
    INTERFACE_COMPILE_DEFINITIONS \"_WIN32_WINNT=0x0601;WIN32_LEAN_AND_MEAN;NOMINMAX\"
    INTERFACE_LINK_LIBRARIES \"ws2_32;mswsock\")\n")
velmap_found_package(nlohmann_json ${json_version} nlohmann_json::nlohmann_json
  "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${velmap_debian_headers})\n")

if(DEFINED ENV{VELMAP_MINGW_CACHE})
  set(mingw_cache_default "$ENV{VELMAP_MINGW_CACHE}")
else()
  set(mingw_cache_default "$ENV{HOME}/.cache/velmap")
endif()
set(VELMAP_MINGW_CACHE "${mingw_cache_default}" CACHE PATH
    "Static MinGW builds of libqrencode and libsquish (scripts/mingw-libs.sh)")
foreach(lib qrencode squish)
  set(prefix ${VELMAP_MINGW_CACHE}/${lib}-mingw)
  if(NOT EXISTS ${prefix}/velmap-complete)
    message(FATAL_ERROR "No complete ${lib} for MinGW in ${prefix}: run scripts/mingw-libs.sh")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${prefix})
endforeach()
