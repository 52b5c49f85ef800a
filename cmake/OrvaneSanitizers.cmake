# Applies the sanitizers chosen by ORVANE_SANITIZE to every target defined after this point.
if(ORVANE_SANITIZE)
    string(REPLACE ";" "," _orvane_sanitizers "${ORVANE_SANITIZE}")
    add_compile_options(-fsanitize=${_orvane_sanitizers} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${_orvane_sanitizers})
    if(_orvane_sanitizers MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
