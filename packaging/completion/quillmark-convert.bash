# bash completion for quillmark-convert: options, charset names, files.
# Installed as share/bash-completion/completions/quillmark-convert; works
# without the bash-completion package too (source it from ~/.bashrc).

_quillmark_convert() {
  # Kept equal to the option table and the charset names by a test.
  local options='-f --from-code= -t --to-code= -o --output= -i --in-place -s --strict -q --quiet
    -e --extensions= -r --recursive -j --jobs= -v --verbose --json --detect --batch -l --list -h --help --version'
  local charsets='0 1 2 3 4 5 6 7 8 ascii us-ascii cp772 cp774 cp775 cp770 kbl cp771 cp773
    windows-1257 iso-8859-13 latin7 l7 iso-ir-179 iso-8859-4 latin4 l4 iso-ir-110
    iso-8859-10 latin6 l6 iso-ir-157 utf-8-bom utf-8-sig utf-8'

  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # With "=" among the word breaks, "--to-code=utf" arrives as three words.
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --*=* ]]; then
    prev=${cur%%=*}
    cur=${cur#*=}
    # The completed word replaces all of "--name=value".
    local lead=$prev=
  fi

  local words=
  case $prev in
    -f | --from-code) words="auto $charsets" ;;
    -t | --to-code) words=$charsets ;;
    -e | --extensions | -j | --jobs) COMPREPLY=() && return 0 ;;
    -o | --output)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return 0
      ;;
  esac
  if [[ -n $words ]]; then
    # Names are matched in any case, as the program reads them ("UTF" offers utf-8).
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "${cur,,}")
  elif [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return 0
  else
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return 0
  fi
  [[ -n ${lead-} ]] && COMPREPLY=("${COMPREPLY[@]/#/$lead}")
  return 0
}
complete -F _quillmark_convert quillmark-convert
