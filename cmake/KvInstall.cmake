# Installation for hosts: `cmake --install build --prefix <prefix>` puts
#
#   <prefix>/lib/korvel/Tandrel-KPAPI_2.bundle    the shell (its module finds the platform
#                                                 layer through its RPATH)
#   <prefix>/lib/libkvplatform.so                 the platform layer
#   <prefix>/share/korvel/Modules                 the dictionary modules (stand-ins), for a
#                                                 host to copy into its system root
#   <prefix>/include/korvel/KPAPIHostRecords.h    the public C header
#   <prefix>/lib/pkgconfig/korvel-kpapi.pc        pkg-config: the header, shell_bundle, modules_dir
#   <prefix>/lib/cmake/KorvelKPAPI/               find_package(KorvelKPAPI): Korvel::KPAPIHeaders,
#                                                 KorvelKPAPI_SHELL_BUNDLE, KorvelKPAPI_MODULES_DIR,
#                                                 KorvelKPAPI_EXAMPLE_PLUGINS_DIR (the example bundles)
include(GNUInstallDirs)
set(KV_INSTALL_SHELL_BUNDLE ${CMAKE_INSTALL_LIBDIR}/korvel/Tandrel-KPAPI_2.bundle)
install(TARGETS TandrelKPAPI2 LIBRARY DESTINATION ${KV_INSTALL_SHELL_BUNDLE}/Contents/Win64)
install(DIRECTORY ${KV_SHELL_DIR}/Tandrel-KPAPI_2.bundle/Contents/Resources
        DESTINATION ${KV_INSTALL_SHELL_BUNDLE}/Contents)
install(TARGETS kvplatform LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${KV_STANDIN_MODULES_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/korvel/Modules
        USE_SOURCE_PERMISSIONS)
install(FILES ${PROJECT_SOURCE_DIR}/include/KPAPIHostRecords.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvel)

set(KV_PC_FILE ${CMAKE_BINARY_DIR}/install/korvel-kpapi.pc)
file(WRITE ${KV_PC_FILE} "prefix=\${pcfiledir}/../..
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}
shell_bundle=\${prefix}/${KV_INSTALL_SHELL_BUNDLE}
modules_dir=\${prefix}/${CMAKE_INSTALL_DATADIR}/korvel/Modules

Name: korvel-kpapi
Description: Host interface of the Korvel plug-in shell (load the shell bundle with dlopen)
Version: 15.10.46
Cflags: -I\${includedir}/korvel
Libs: -ldl
")
install(FILES ${KV_PC_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(KV_CMAKE_CONFIG ${CMAKE_BINARY_DIR}/install/KorvelKPAPIConfig.cmake)
file(WRITE ${KV_CMAKE_CONFIG} "# The Korvel plug-in shell for hosts: the public C header and where the shell lives.
get_filename_component(_kv_prefix \"\${CMAKE_CURRENT_LIST_DIR}/../../..\" ABSOLUTE)
set(KorvelKPAPI_SHELL_BUNDLE \"\${_kv_prefix}/${KV_INSTALL_SHELL_BUNDLE}\")
set(KorvelKPAPI_MODULES_DIR \"\${_kv_prefix}/${CMAKE_INSTALL_DATADIR}/korvel/Modules\")
set(KorvelKPAPI_EXAMPLE_PLUGINS_DIR \"\${_kv_prefix}/${KV_EXAMPLE_PLUGINS_INSTALL_DIR}\")
set(KorvelKPAPI_INCLUDE_DIR \"\${_kv_prefix}/${CMAKE_INSTALL_INCLUDEDIR}/korvel\")
if(NOT TARGET Korvel::KPAPIHeaders)
  add_library(Korvel::KPAPIHeaders INTERFACE IMPORTED)
  set_target_properties(Korvel::KPAPIHeaders PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"\${KorvelKPAPI_INCLUDE_DIR}\"
                        INTERFACE_LINK_LIBRARIES \"\${CMAKE_DL_LIBS}\")
endif()
unset(_kv_prefix)
set(KorvelKPAPI_FOUND TRUE)
")
install(FILES ${KV_CMAKE_CONFIG} DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KorvelKPAPI)
