# The export table of libPalnest.so holds the friend service class whole
# (its members, thunks, virtual tables and type information) and its base
# Singleton<CFriendService> (with the static pointer ms_Singleton), and
# nothing else: no other class of the module, no helper, no instance of a
# standard template.
# What a host needs is required in every configuration. The base's own
# virtual table is allowed but not required: only the base's constructor
# and destructor store it, and an optimised build, which inlines them into
# CFriendService's, drops the store and with it the table.
#   cmake -DNM=<nm> -DLIBRARY=<libPalnest.so> -P check_exports.cmake

execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()

set(service "CFriendService")
set(base "Singleton<CFriendService>")
set(allowed
  "^${service}::"
  "^${base}::"
  "^(non-)?virtual thunk to ${service}::"
  "^(vtable|typeinfo|typeinfo name) for (${service}|${base})$")
set(required
  "${service}::${service}()"
  "${service}::~${service}()"
  "${service}::StartService("
  "${service}::SetMe("
  "${service}::ShowMainWindow(bool)"
  "${service}::OnNetMessage("
  "${service}::SendNetChatMessage("
  "vtable for ${service}"
  "typeinfo for ${service}"
  "${base}::ms_Singleton"
  "typeinfo for ${base}")

string(REPLACE "\n" ";" lines "${table}")
set(names "")
set(leaks "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"
  if(NOT line MATCHES "^[0-9a-f]+ [A-Za-z] (.+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  list(APPEND names "${name}")
  set(ok FALSE)
  foreach(pattern IN LISTS allowed)
    if(name MATCHES "${pattern}")
      set(ok TRUE)
    endif()
  endforeach()
  if(NOT ok)
    string(APPEND leaks "\n  ${name}")
  endif()
endforeach()

set(missing "")
foreach(want IN LISTS required)
  set(found FALSE)
  foreach(name IN LISTS names)
    string(FIND "${name}" "${want}" at)
    if(at EQUAL 0)
      set(found TRUE)
      break()
    endif()
  endforeach()
  if(NOT found)
    string(APPEND missing "\n  ${want}")
  endif()
endforeach()

if(leaks OR missing)
  message(FATAL_ERROR "${LIBRARY}:\nexported but not part of the interface:${leaks}\nnot exported:${missing}")
endif()
list(LENGTH names count)
message(STATUS "${LIBRARY} exports ${count} symbols, all of CFriendService and ${base}")
