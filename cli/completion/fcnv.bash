# bash completion for fcnv: subcommands, each one's own options and output types, and file
# names kept whole whatever they hold (spaces, quotes, glob characters).
_fcnv() {
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    local command="" word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case $word in
            info|load|save|multi|split|pdf|extract|xps-available) command=$word; break ;;
        esac
    done

    # One candidate a line, so that no name is split at its spaces.
    _fcnv_words() { mapfile -t COMPREPLY < <(compgen -W "$1" -- "$current"); }
    _fcnv_files() { mapfile -t COMPREPLY < <(compgen "$1" -- "$current"); }

    local types
    case $command in
        load) types="bmp" ;;
        save) types="bmp png jpg jpeg tif tiff xps" ;;
        multi) types="tif tiff xps" ;;
        pdf) types="pdf" ;;
    esac
    case $previous in
        -t|--type) _fcnv_words "$types"; return ;;
        -b|--bits) _fcnv_words "0 1 4 8 24 32"; return ;;
        -q|--quality) _fcnv_words "1 2 3 4 5"; return ;;
        -p|--page|--pages|--title|--setup) COMPREPLY=(); return ;;
        -o|--output)
            if [ "$command" = split ] || [ "$command" = extract ]; then _fcnv_files -d; else _fcnv_files -f; fi
            return ;;
    esac

    local options
    case $command in
        "") _fcnv_words "info load save multi split pdf extract xps-available -V --version -h --help --help-all"; return ;;
        info) options="-p --page --json -h --help --help-all" ;;
        load) options="-o --output -t --type -p --page -b --bits -h --help --help-all" ;;
        save) options="-o --output -t --type --bilevel -q --quality --compress -p --page --pages -h --help --help-all" ;;
        multi) options="-o --output -t --type --bilevel --compress --first-page --pages -h --help --help-all" ;;
        split) options="-o --output --pages -h --help --help-all" ;;
        pdf) options="-o --output -t --type --bilevel -q --quality --first-page --pages --title --setup --fit-a4 --group4 -h --help --help-all" ;;
        extract) options="-o --output --pages -h --help --help-all" ;;
        xps-available) options="-h --help --help-all" ;;
    esac
    if [[ $current == -* ]]; then
        _fcnv_words "$options"
    elif [ "$command" != xps-available ]; then
        _fcnv_files -f
    else
        COMPREPLY=()
    fi
}
complete -o filenames -F _fcnv fcnv
