# Client code for Wayland protocols, made by wayland-scanner: a header to include and the
# interface tables, compiled as C (their names have C linkage) and hidden inside the target,
# so they never meet the copies Qt's own Wayland plugins carry.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
pkg_get_variable(MUFFLIN_WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(MUFFLIN_WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
if(NOT MUFFLIN_WAYLAND_SCANNER OR NOT MUFFLIN_WAYLAND_PROTOCOLS)
  message(FATAL_ERROR "wayland-scanner and wayland-protocols are needed (scripts/setup installs them)")
endif()
# The xdg-shell description, which other protocols refer to.
set(MUFFLIN_XDG_SHELL_XML "${MUFFLIN_WAYLAND_PROTOCOLS}/stable/xdg-shell/xdg-shell.xml")
set(MUFFLIN_XDG_ACTIVATION_XML "${MUFFLIN_WAYLAND_PROTOCOLS}/staging/xdg-activation/xdg-activation-v1.xml")

# Adds the client code of these protocol descriptions to `target`, through an object library
# of the calling folder (where the generating commands live).
function(mufflin_wayland_protocols target)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols")
  file(MAKE_DIRECTORY "${folder}")
  set(generated "")
  foreach(xml ${ARGN})
    get_filename_component(name "${xml}" NAME_WE)
    add_custom_command(
      OUTPUT "${folder}/${name}-client-protocol.h" "${folder}/${name}-protocol.c"
      COMMAND "${MUFFLIN_WAYLAND_SCANNER}" client-header "${xml}" "${folder}/${name}-client-protocol.h"
      COMMAND "${MUFFLIN_WAYLAND_SCANNER}" private-code "${xml}" "${folder}/${name}-protocol.c"
      DEPENDS "${xml}" VERBATIM)
    list(APPEND generated "${folder}/${name}-client-protocol.h" "${folder}/${name}-protocol.c")
  endforeach()
  add_library(${target}_wayland_protocols OBJECT ${generated})
  target_include_directories(${target}_wayland_protocols PUBLIC "${folder}")
  target_link_libraries(${target}_wayland_protocols PUBLIC PkgConfig::WAYLAND_CLIENT)
  target_link_libraries(${target} PRIVATE ${target}_wayland_protocols)
endfunction()
