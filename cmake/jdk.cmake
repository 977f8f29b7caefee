# Finds the JDK for FindJNI and FindJava when neither the JAVA_HOME variable nor the environment names
# one: the JDK is the directory two levels above the real file of the `javac` on PATH (on Debian javac is
# an alternatives link into /usr/lib/jvm/<jdk>/bin).
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  find_program(VPNUI_JAVAC javac)
  if(VPNUI_JAVAC)
    file(REAL_PATH "${VPNUI_JAVAC}" javac_file)
    cmake_path(GET javac_file PARENT_PATH javac_bin)
    cmake_path(GET javac_bin PARENT_PATH JAVA_HOME)
    message(STATUS "JDK from javac on PATH: ${JAVA_HOME}")
  endif()
endif()
