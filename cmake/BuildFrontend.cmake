# Runs the front end's build into OUT_DIR; installs its npm packages first when they are missing
# (a fresh clone whose dependency step has not run yet).
if(NOT EXISTS "${FRONTEND_DIR}/node_modules/.package-lock.json")
    execute_process(COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
        WORKING_DIRECTORY "${FRONTEND_DIR}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "npm ci failed in ${FRONTEND_DIR}")
    endif()
endif()
# The pages recognise game links by the same web domain as the native launch rules.
set(ENV{VASK_GAME_WEB_DOMAIN} "${GAME_WEB_DOMAIN}")
execute_process(COMMAND "${NPM}" run --silent build -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
    WORKING_DIRECTORY "${FRONTEND_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The front end's build failed")
endif()
file(TOUCH "${STAMP}")
