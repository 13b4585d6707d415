# bash completion for fcnv: subcommands, their options, output types and file names.
_fcnv() {
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    local command="" word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case $word in
            info|load|save|multi|split|pdf|extract|xps-available) command=$word; break ;;
        esac
    done

    case $previous in
        -t|--type) COMPREPLY=($(compgen -W "bmp png jpg jpeg tif tiff xps pdf" -- "$current")); return ;;
        -b|--bits) COMPREPLY=($(compgen -W "0 1 4 8 24 32" -- "$current")); return ;;
        -q|--quality) COMPREPLY=($(compgen -W "1 2 3 4 5" -- "$current")); return ;;
        -p|--page|--title|--setup) return ;;
        -o|--output)
            if [ "$command" = split ] || [ "$command" = extract ]; then
                COMPREPLY=($(compgen -d -- "$current"))
            else
                COMPREPLY=($(compgen -f -- "$current"))
            fi
            return ;;
    esac

    local options
    case $command in
        "") COMPREPLY=($(compgen -W "info load save multi split pdf extract xps-available -V --version -h --help --help-all" -- "$current")); return ;;
        info) options="-p --page --json -h --help" ;;
        load) options="-o --output -t --type -p --page -b --bits -h --help" ;;
        save) options="-o --output -t --type --bilevel -q --quality --compress -h --help" ;;
        multi) options="-o --output -t --type --bilevel --compress --first-page -h --help" ;;
        split) options="-o --output -h --help" ;;
        pdf) options="-o --output -t --type --bilevel -q --quality --first-page --title --setup --fit-a4 -h --help" ;;
        extract) options="-o --output --pages -h --help" ;;
        xps-available) options="-h --help" ;;
    esac
    if [[ $current == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$current"))
    elif [ "$command" != xps-available ]; then
        COMPREPLY=($(compgen -f -- "$current"))
    fi
}
complete -o filenames -F _fcnv fcnv
