# Runs the front end's build into OUT_DIR; first installs its npm packages when they are missing or
# older than package-lock.json (the same stamp as scripts/install-deps).
file(SHA256 "${FRONTEND_DIR}/package-lock.json" lock_sum)
set(lock_stamp "${FRONTEND_DIR}/node_modules/.vask-lock-stamp")
set(installed_sum "")
if(EXISTS "${lock_stamp}")
    file(READ "${lock_stamp}" installed_sum)
    string(STRIP "${installed_sum}" installed_sum)
endif()
if(NOT installed_sum STREQUAL lock_sum)
    execute_process(COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
        WORKING_DIRECTORY "${FRONTEND_DIR}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "npm ci failed in ${FRONTEND_DIR}")
    endif()
    file(WRITE "${lock_stamp}" "${lock_sum}\n")
endif()
# The pages recognise game links by the same web domain as the native launch rules.
set(ENV{VASK_GAME_WEB_DOMAIN} "${GAME_WEB_DOMAIN}")
execute_process(COMMAND "${NPM}" run --silent build -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
    WORKING_DIRECTORY "${FRONTEND_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The front end's build failed")
endif()
file(TOUCH "${STAMP}")
