## Terminal messages

## Run configurations
terminal-run-config-problem = Run configurations (.quorv/run.json): { $problem }
terminal-run-config-problem-in = Run configurations in “{ $folder }” (.quorv/run.json): { $problem }
terminal-run-confirm-detail = This command comes from the project’s .quorv/run.json and runs with your user permissions. Run it only if you trust this project.
terminal-run-confirm-detected = Quorv generated this command from the project’s files, and it runs code from the project. Run it only if you trust this project.
terminal-run-create-failed = Couldn’t create run configurations: { $error }

## Menu and choice labels
terminal-move-to-editor = Move terminal to editor area
terminal-move-to-panel = Move terminal to panel
