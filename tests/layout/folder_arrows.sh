# The arrows between the folders of src/, shared by the include check and the
# link check: allowed FOLDER prints the folders FOLDER may use, itself
# among them, and nothing for a folder with no place among the arrows.
# support <- run <- set <- recovery <- par2 <- split, join, verify, repair, protect <- cli, app,
# and about <- app.
allowed() {
  local core="support run set recovery par2"
  case "$1" in
    support) echo "support" ;;
    run) echo "support run" ;;
    set) echo "support run set" ;;
    recovery) echo "support run set recovery" ;;
    par2) echo "$core" ;;
    split | join | verify | repair | protect) echo "$core $1" ;;
    cli) echo "$core split join verify repair protect cli" ;;
    app) echo "$core split join verify repair protect app about" ;;
    about) echo "about" ;;
    *) echo "" ;;
  esac
}
