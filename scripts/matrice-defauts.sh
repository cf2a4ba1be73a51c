#!/usr/bin/env bash
# The fault matrix: ondivar-cli's acquire, multimetre, bode and balayage against the simulated
# instruments, each run once without fault (the reference) and once per line fault.
#   matrice-defauts.sh [--court] [BUILD]
# Serial models 54622D, GDS-1102, DS1102E, 5150, FI3104 (ondivar-sim on a pseudo-terminal);
# DS1000E, DS1000Z, SDS1000X-E on loopback TCP and a DS1000E as the USBTMC stand-in
# (ondivar-sim-rigol). Each run is counted as:
#   exact            exit 0 and the same output (standard output and file) as the reference;
#   clean failure    exit non-zero, a message on standard error, the earlier output file intact;
#   wrong success    exit 0 with an output other than the reference;
#   unclean failure  exit non-zero without a message, or with the earlier file changed;
#   hang             more than 20 s (the run is ended at 60 s).
# --court: one model per reader family, each fault once, acquire only (the test of `make test`).
# The exit code is 1 when a run is a wrong success, an unclean failure or a hang.
# MATRICE_DETAIL=1 prints every run's line; MATRICE_MODELES, MATRICE_COMMANDES and
# MATRICE_DEFAUTS (words separated by spaces) keep only those models, commands and faults.
set -uo pipefail

court=0
if [ "${1:-}" = --court ]; then court=1; shift; fi
build=${1:-build}
cli=$build/src/shell/ondivar-cli
sim=$build/sim/ondivar-sim
simReseau=$build/sim/rigol/ondivar-sim-rigol
for x in "$cli" "$sim" "$simReseau"; do
  [ -x "$x" ] || { echo "$x n'est pas construit (make build)." >&2; exit 2; }
done

limite=20        # seconds: over this a run is a hang
arret=60         # seconds: the run is ended here
travail=$(mktemp -d "${TMPDIR:-/tmp}/matrice-defauts.XXXXXX")
simPid=""
finSim() {
  if [ -n "$simPid" ]; then
    kill "$simPid" 2>/dev/null
    wait "$simPid" 2>/dev/null
    simPid=""
  fi
}
trap 'finSim; rm -rf "$travail"' EXIT

modelesSerie="54622D GDS-1102 DS1102E 5150 FI3104"
modelesReseau="DS1000E DS1000Z SDS1000X-E usbtmc"
defautsSerie="silence late=6000 noterm noise=8 truncate badcount blocknoise=8 undef baddigits oversize=30000 hangup lflate=500"
defautsReseau="truncate badcount baddigits drop silence late=6000"

estReseau() { [[ " $modelesReseau " == *" $1 "* ]]; }
# The makers whose "Multimètre" is the Bode measurement.
estBode() { case "$1" in GDS-1102|5150|FI3104) return 0 ;; *) return 1 ;; esac; }

# Starts the simulator of model $1 with fault $2 (may be empty) and a generator; sets
# simPid, ports, visa, usbDir, generateur. Answers 1 when it did not start.
demarreSim() {
  local modele=$1 defaut=$2 sortie=$travail/sim.out
  usbDir=$travail/usb; rm -rf "$usbDir"; mkdir -p "$usbDir"
  ports="1=/dev/absent-ondivar"; visa=""; generateur=""
  # The 1 kHz filter between the generator (CH1) and CH2, the time base following the generator.
  local args=(--filtre 1000 --autoset --generateur scpi)
  : > "$sortie"
  if estReseau "$modele"; then
    local m=$modele
    [ "$modele" = usbtmc ] && { m=DS1000E; args+=(--usbtmc --dir "$usbDir"); }
    if [ -n "$defaut" ]; then
      case "$defaut" in silence|late=*) args+=(--fault-after 2) ;; esac
      args+=(--fault "$defaut")
    fi
    "$simReseau" --model "$m" "${args[@]}" > "$sortie" 2>/dev/null &
  else
    [ -n "$defaut" ] && args+=(--fault "$defaut" --fault-after 2)
    "$sim" --model "$modele" --baud 230400 "${args[@]}" > "$sortie" 2>/dev/null &
  fi
  simPid=$!
  local n=0
  while [ "$(grep -c . "$sortie")" -lt 2 ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
  local premiere gen
  premiere=$(sed -n 1p "$sortie"); gen=$(sed -n 's/^GEN //p' "$sortie")
  [ -n "$premiere" ] && [ -n "$gen" ] || return 1
  case "$premiere" in
    PTY\ *) ports="1=${premiere#PTY }" ;;
    TCP\ *) local hp=${premiere#TCP }; visa="TCPIP0::${hp%:*}::${hp##*:}::SOCKET" ;;
    USBTMC\ *) ;;
  esac
  ports="$ports;2=$gen"
  generateur=COM2
  return 0
}

# The command line of command $1 for model $2, writing into $3 (the output file, if any).
ligneCommande() {
  local commande=$1 modele=$2 fichier=$3
  local serie=()
  estReseau "$modele" || serie=(--port 1 --baud 230400)
  case "$commande" in
    acquire) echo acquire "${serie[@]}" -o "$fichier" ;;
    multimetre) echo multimetre "${serie[@]}" --points 2 ;;
    bode) echo bode "${serie[@]}" --mesures 2 ;;
    balayage) echo balayage "${serie[@]}" --generateur "$generateur" --de 500 --a 2000 --par-decade 2 \
                   --attente 0 -o "$fichier" ;;
  esac
}

# Runs command $1 on model $2 with fault $3 into folder $4: files out, err, code, duree, fichier.
lance() {
  local commande=$1 modele=$2 defaut=$3 dossier=$4
  mkdir -p "$dossier"
  local fichier=$dossier/page.txt
  [ "$commande" = acquire ] && fichier=$dossier/page.kvx
  # An earlier file of that name, which a failure must leave as it was.
  printf 'fichier antérieur\r\n' > "$fichier"
  cp "$fichier" "$dossier/avant"
  if ! demarreSim "$modele" "$defaut"; then
    finSim; echo 127 > "$dossier/code"; echo 0 > "$dossier/duree"; return
  fi
  local debut fin
  debut=$(date +%s.%N)
  # shellcheck disable=SC2046
  env HOME="$travail" ONDIVAR_CONFIG="$travail/Ondivar.ini" ONDIVAR_PORTS="$ports" ONDIVAR_VISA="$visa" \
      ONDIVAR_USBTMC_DIR="$usbDir" QT_QPA_PLATFORM=offscreen \
      timeout -k 5 "$arret" "$cli" $(ligneCommande "$commande" "$modele" "$fichier") \
      > "$dossier/out" 2> "$dossier/err" < /dev/null
  echo $? > "$dossier/code"
  fin=$(date +%s.%N)
  awk -v a="$debut" -v b="$fin" 'BEGIN { printf "%.1f\n", b - a }' > "$dossier/duree"
  finSim
  rm -f "$travail/Ondivar.ini"
  echo "$fichier" > "$dossier/fichier"
}

runs=0; exacts=0; propres=0; fausses=0; sales=0; bloques=0
detail() { [ "${MATRICE_DETAIL:-0}" = 1 ] && printf '%-9s %-11s %-14s %s\n' "$1" "$2" "$3" "$4" >&2; return 0; }

# Classifies the run in $1 against the reference in $2.
classe() {
  local d=$1 ref=$2 commande=$3 modele=$4 defaut=$5
  local code duree fichier
  code=$(cat "$d/code"); duree=$(cat "$d/duree"); fichier=$(cat "$d/fichier" 2>/dev/null)
  runs=$((runs + 1))
  if awk -v t="$duree" -v l="$limite" 'BEGIN { exit !(t > l) }'; then
    bloques=$((bloques + 1)); detail "$commande" "$modele" "$defaut" "BLOQUÉ ${duree} s (code $code)"; return
  fi
  if [ "$code" = 0 ]; then
    if cmp -s "$d/out" "$ref/out" && { [ "$commande" != acquire ] && [ "$commande" != balayage ] \
         || cmp -s "$fichier" "$(cat "$ref/fichier")"; }; then
      exacts=$((exacts + 1)); detail "$commande" "$modele" "$defaut" "exact ${duree} s"
    else
      fausses=$((fausses + 1)); detail "$commande" "$modele" "$defaut" "FAUX SUCCÈS ${duree} s"
    fi
    return
  fi
  if [ -s "$d/err" ] && cmp -s "$fichier" "$d/avant"; then
    propres=$((propres + 1)); detail "$commande" "$modele" "$defaut" "échec propre (code $code, ${duree} s) : $(tail -n 1 "$d/err")"
  else
    sales=$((sales + 1)); detail "$commande" "$modele" "$defaut" "ÉCHEC NON PROPRE (code $code, ${duree} s)"
  fi
}

commandesPour() {
  local modele=$1 c l
  if [ $court = 1 ]; then l=acquire
  elif estBode "$modele"; then l="acquire bode balayage"
  else l="acquire multimetre balayage"; fi
  for c in $l; do
    [ -z "${MATRICE_COMMANDES:-}" ] || [[ " $MATRICE_COMMANDES " == *" $c "* ]] && echo "$c"
  done
}

# The runs: (model, fault) pairs.
paires=()
if [ $court = 1 ]; then
  # One model per reader family, the faults dealt out in turn so that each comes once.
  familles=(54622D GDS-1102 DS1102E 5150 FI3104)
  i=0
  for f in $defautsSerie; do paires+=("${familles[$((i % ${#familles[@]}))]} $f"); i=$((i + 1)); done
  reseau=(DS1000E DS1000Z SDS1000X-E usbtmc)
  i=0
  for f in $defautsReseau; do paires+=("${reseau[$((i % ${#reseau[@]}))]} $f"); i=$((i + 1)); done
else
  for m in $modelesSerie; do for f in $defautsSerie; do paires+=("$m $f"); done; done
  for m in $modelesReseau; do for f in $defautsReseau; do paires+=("$m $f"); done; done
fi

declare -A references
for paire in "${paires[@]}"; do
  read -r modele defaut <<< "$paire"
  [ -z "${MATRICE_MODELES:-}" ] || [[ " $MATRICE_MODELES " == *" $modele "* ]] || continue
  [ -z "${MATRICE_DEFAUTS:-}" ] || [[ " $MATRICE_DEFAUTS " == *" $defaut "* ]] || continue
  for commande in $(commandesPour "$modele"); do
    ref=$travail/ref-$modele-$commande
    if [ -z "${references[$modele-$commande]:-}" ]; then
      lance "$commande" "$modele" "" "$ref"
      references[$modele-$commande]=1
      if [ "$(cat "$ref/code")" != 0 ]; then
        echo "Référence sans défaut en échec : $commande sur $modele (code $(cat "$ref/code")) : $(tail -n 1 "$ref/err")" >&2
      fi
    fi
    d=$travail/run
    rm -rf "$d"
    lance "$commande" "$modele" "$defaut" "$d"
    classe "$d" "$ref" "$commande" "$modele" "$defaut"
  done
done

echo "exécutions : $runs"
echo "exactes : $exacts"
echo "échecs propres : $propres"
echo "faux succès : $fausses"
echo "échecs non propres : $sales"
echo "blocages (plus de $limite s) : $bloques"
[ $fausses = 0 ] && [ $sales = 0 ] && [ $bloques = 0 ]
